/*
 * Stores JSON values encrypted in a user defaults suite. sealJSON dumps the JSON, seals the text
 * with the shared cipher and writes the result as a string; openJSON takes the same path
 * backwards. Both pass associatedData(key), which must come out identical on each side or the
 * value will not open. Failures of the cipher, the JSON library or the suite lookup are turned
 * into VelLocalStorageError with a matching kind.
 */
#include "VelLocalStorageSDK/VelLocalStorage.hpp"

#include <utility>

#include <openssl/crypto.h>

#include "VelLocalStorageSDK/ValueCipher.hpp"

namespace vellocalstorage {

namespace {

using Kind = VelLocalStorageError::Kind;

foundation::UserDefaults openSuite(const std::string& suiteName) {
    auto suite = foundation::UserDefaults::suite(suiteName);
    if (!suite) {
        throw VelLocalStorageError(Kind::invalidConfiguration, suiteName, {});
    }
    return std::move(*suite);
}

// Translates the internal CipherFailure, so callers of the store deal with one error type.
std::shared_ptr<const detail::ValueCipher> makeCipher(std::string_view key, std::string_view iv,
                                                      const std::string& suiteName) {
    try {
        return std::make_shared<const detail::ValueCipher>(key, iv);
    } catch (const detail::CipherFailure&) {
        throw VelLocalStorageError(Kind::cryptoFailure, suiteName, {});
    }
}

// Wipes a decrypted JSON text before its memory is given back.
struct CleansedText {
    std::string text;
    ~CleansedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

// The suite name is moved out of the configuration, so the later initialisers read suiteName_.
// Members initialise in declaration order, so suiteName_ must stay declared ahead of the other
// two.
VelLocalStorage::VelLocalStorage(std::string_view key, std::string_view iv,
                                 UserDefaultConfiguration userDefaultsConfiguration, KeychainConfiguration)
    : suiteName_(std::move(userDefaultsConfiguration.suiteName)),
      defaults_(openSuite(suiteName_)),
      cipher_(makeCipher(key, iv, suiteName_)) {}

VelLocalStorage::~VelLocalStorage() = default;
// ValueCipher cannot be copied; copies of a store share one through its shared pointer.
VelLocalStorage::VelLocalStorage(const VelLocalStorage&) = default;
VelLocalStorage& VelLocalStorage::operator=(const VelLocalStorage&) = default;

std::string VelLocalStorage::associatedData(const std::string& key) const {
    // Binds a sealed text to its suite and key: copied under another key it
    // does not open, so one stored value cannot stand in for another.
    return "VelLocalStorage\n" + suiteName_ + "\n" + key;
}

std::optional<nlohmann::json> VelLocalStorage::openJSON(const std::string& key) const {
    // A key with no entry is a normal result and not an error.
    auto stored = defaults_.object(key);
    if (!stored) {
        return std::nullopt;
    }
    // sealJSON writes strings only, so another type did not come from it.
    if (!stored->is_string()) {
        throw VelLocalStorageError(Kind::unreadableValue, suiteName_, key);
    }
    std::optional<std::string> opened;
    try {
        opened = cipher_->open(stored->get_ref<const std::string&>(), associatedData(key));
    } catch (const detail::CipherFailure&) {
        throw VelLocalStorageError(Kind::cryptoFailure, suiteName_, key);
    }
    if (!opened) {
        throw VelLocalStorageError(Kind::unreadableValue, suiteName_, key);
    }
    // From here the destructor wipes this text on every exit, including the throw below.
    CleansedText plaintext{std::move(*opened)};
    // The false argument turns parse exceptions off; bad input comes back as a discarded value.
    auto json = nlohmann::json::parse(plaintext.text, nullptr, false);
    if (json.is_discarded()) {
        throw VelLocalStorageError(Kind::decodingFailed, suiteName_, key);
    }
    return json;
}

void VelLocalStorage::sealJSON(const nlohmann::json& json, const std::string& key) {
    CleansedText plaintext;
    try {
        // dump throws when a string in the JSON is not valid UTF-8.
        plaintext.text = json.dump();
    } catch (const nlohmann::json::exception&) {
        throw VelLocalStorageError(Kind::encodingFailed, suiteName_, key);
    }
    std::string sealed;
    try {
        sealed = cipher_->seal(plaintext.text, associatedData(key));
    } catch (const detail::CipherFailure&) {
        throw VelLocalStorageError(Kind::cryptoFailure, suiteName_, key);
    }
    // Reached only once sealing has succeeded, so an earlier failure leaves the stored value as it
    // was.
    defaults_.set(nlohmann::json(std::move(sealed)), key);
}

void VelLocalStorage::removeObject(const std::string& key) { defaults_.removeObject(key); }

}  // namespace vellocalstorage
