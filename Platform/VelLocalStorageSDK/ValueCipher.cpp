/*
 * Derives one AES key from two texts and uses it to turn values into authenticated, printable text
 * and back. The constructor runs HKDF once and keeps the result in key_, which seal and open only
 * read and the destructor wipes. seal packs nonce, ciphertext and tag into one buffer and encodes
 * it; open checks the prefix and size, splits the buffer at the same offsets and decrypts.
 * Failures of the crypto library during setup or sealing throw CipherFailure, while text that does
 * not authenticate gives nullopt.
 */
#include "VelLocalStorageSDK/ValueCipher.hpp"

#include <climits>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "Foundation/Base64.hpp"
#include "Foundation/OpenSSLUse.hpp"

namespace vellocalstorage::detail {

namespace {

constexpr std::string_view kFormatPrefix = "v1.";
// Feeds into the derived key: changing it yields another key, and texts sealed earlier no longer
// open.
constexpr std::string_view kKeyInfo = "VelLocalStorage AES-256-GCM v1";
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Far beyond any stored value; keeps every length inside the int the cipher API takes.
constexpr std::size_t kMaxValueSize = 64u * 1024u * 1024u;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw CipherFailure("EVP_CIPHER_CTX_new failed");
    }
    return context;
}

// Callers keep `data` below kMaxValueSize, so its length fits the API's int.
bool addAssociatedData(EVP_CIPHER_CTX* context, std::string_view data) {
    // A null output pointer tells EVP_CipherUpdate that the input is associated data:
    // authenticated but not encrypted. The call follows the direction the context was set up with,
    // so seal and open share this helper. Empty data needs no call.
    int written = 0;
    return data.empty() ||
           EVP_CipherUpdate(context, nullptr, &written, bytes(data), static_cast<int>(data.size())) == 1;
}

}  // namespace

ValueCipher::ValueCipher(std::string_view key, std::string_view iv) {
    const foundation::OpenSSLUse openSSL;
    // The lengths are cast to int below, so anything larger has to be refused first.
    if (key.size() > INT_MAX || iv.size() > INT_MAX) {
        throw CipherFailure("key material too long");
    }
    std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    std::size_t length = key_.size();
    // HKDF refuses empty input key material, so an empty key text is fed as
    // one zero byte; the result still depends on the IV text.
    const unsigned char zero = 0;
    const unsigned char* ikm = key.empty() ? &zero : bytes(key);
    const int ikmLength = key.empty() ? 1 : static_cast<int>(key.size());
    // The steps run left to right and stop at the first failure. The null check comes first
    // because the later calls need a context, and the final test insists that HKDF filled all 32
    // bytes.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytes(iv), static_cast<int>(iv.size())) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), ikm, ikmLength) != 1 ||
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytes(kKeyInfo), static_cast<int>(kKeyInfo.size())) != 1 ||
        EVP_PKEY_derive(context.get(), key_.data(), &length) != 1 || length != key_.size()) {
        // The destructor does not run when a constructor throws, so a partly written key is wiped
        // here.
        OPENSSL_cleanse(key_.data(), key_.size());
        throw CipherFailure("key derivation failed");
    }
}

ValueCipher::~ValueCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::string ValueCipher::seal(std::string_view plaintext, std::string_view associatedData) const {
    const foundation::OpenSSLUse openSSL;
    if (plaintext.size() > kMaxValueSize || associatedData.size() > kMaxValueSize) {
        throw CipherFailure("value too large");
    }
    // A 5-byte plaintext needs 12 + 5 + 16 = 33 bytes: the nonce at offset 0, the ciphertext at 12
    // and the tag at 17.
    std::vector<std::uint8_t> box(kNonceSize + plaintext.size() + kTagSize);
    if (RAND_bytes(box.data(), static_cast<int>(kNonceSize)) != 1) {
        throw CipherFailure("random source failed");
    }
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    unsigned char* out = box.data() + kNonceSize;
    // The order matters: choose the cipher, set the nonce length, then supply key and nonce.
    // Associated data must go in before the plaintext, and the tag can be read only after the
    // final call. GCM ciphertext is as long as its plaintext, which the length test confirms. An
    // empty plaintext skips the update and leaves written at 0, so the box holds just nonce and
    // tag.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key_.data(), box.data()) != 1 ||
        !addAssociatedData(context.get(), associatedData) ||
        (!plaintext.empty() &&
         EVP_EncryptUpdate(context.get(), out, &written, bytes(plaintext), static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1 ||
        static_cast<std::size_t>(written + finalWritten) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            box.data() + kNonceSize + plaintext.size()) != 1) {
        throw CipherFailure("encryption failed");
    }
    return std::string(kFormatPrefix) + foundation::base64Encode(box);
}

std::optional<std::string> ValueCipher::open(std::string_view sealed, std::string_view associatedData) const {
    const foundation::OpenSSLUse openSSL;
    if (!sealed.starts_with(kFormatPrefix) || associatedData.size() > kMaxValueSize) {
        return std::nullopt;
    }
    auto box = foundation::base64Decode(sealed.substr(kFormatPrefix.size()));
    // The smallest valid box is 28 bytes, a nonce and a tag around an empty value. Without this
    // lower bound the subtraction below would wrap around.
    if (!box || box->size() < kNonceSize + kTagSize || box->size() > kMaxValueSize) {
        return std::nullopt;
    }
    // Reverses the layout made by seal: a 33-byte box gives 33 - 12 - 16 = 5 bytes of ciphertext.
    const std::size_t cipherSize = box->size() - kNonceSize - kTagSize;
    std::string plaintext(cipherSize, '\0');
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    // None of these steps depends on whether the text is genuine, so a failure here is thrown and
    // not reported as a text that does not open.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key_.data(), box->data()) != 1) {
        throw CipherFailure("decryption setup failed");
    }
    // The expected tag must be set before the final call, because that call compares it. A wrong
    // key, other associated data or a changed byte all end here as nullopt.
    if (!addAssociatedData(context.get(), associatedData) ||
        (cipherSize > 0 && EVP_DecryptUpdate(context.get(), out, &written, box->data() + kNonceSize,
                                             static_cast<int>(cipherSize)) != 1) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            box->data() + kNonceSize + cipherSize) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1) {
        // The update writes decrypted bytes before the tag has been checked, so they are wiped
        // when authentication fails.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return std::nullopt;
    }
    plaintext.resize(static_cast<std::size_t>(written + finalWritten));
    return plaintext;
}

}  // namespace vellocalstorage::detail
