#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "Foundation/ExactInteger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "VelLocalStorageSDK/VelLocalStorageError.hpp"

namespace vellocalstorage {

namespace detail {
class ValueCipher;

// A stored number that is no value of the integer type asked for.
struct NotExactInteger {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// An encrypted key-value store kept in a user-defaults suite. Each value is
// encoded as JSON and sealed on its own (AES-256-GCM, fresh nonce per write)
// under key material derived from the store's key and IV texts, and the sealed
// text is kept under the caller's key in the suite named by the configuration.
// So removing that key from the suite directly empties it for the store, and a
// value damaged or tampered with on disk fails to read instead of reading wrong.
// The suite's file is private to the user (mode 0600).
//
// Values are any type nlohmann::json converts both ways (text, numbers,
// foundation::UUID, foundation::Decimal, ...), and std::optional of such a type.
// Copies share their key material. Thread-safe: any thread may call any
// operation, also concurrently; concurrent writes of one key leave one of
// the values, whole.
class VelLocalStorage {
public:
    struct UserDefaultConfiguration {
        std::string suiteName;
    };
    // This platform has no keychain: every value lives in the suite, and the
    // configuration carries nothing.
    struct KeychainConfiguration {};

    // Throws VelLocalStorageError: invalidConfiguration when the suite name is
    // unfit for a suite, cryptoFailure when the key cannot be derived.
    VelLocalStorage(std::string_view key, std::string_view iv, UserDefaultConfiguration userDefaultsConfiguration,
                    KeychainConfiguration keychainConfiguration = {});
    ~VelLocalStorage();
    VelLocalStorage(const VelLocalStorage&);
    VelLocalStorage& operator=(const VelLocalStorage&);

    const std::string& suiteName() const { return suiteName_; }

    // The value under `key`, or none when the key holds nothing. Throws
    // VelLocalStorageError: unreadableValue when the stored entry does not
    // open, decodingFailed when it is not a value of type T.
    template <typename T>
    std::optional<T> object(const std::string& key) const {
        auto json = openJSON(key);
        if (!json) {
            return std::nullopt;
        }
        try {
            return decode<T>(*json);
        } catch (const nlohmann::json::exception&) {
            throw VelLocalStorageError(VelLocalStorageError::Kind::decodingFailed, suiteName_, key);
        } catch (const detail::NotExactInteger&) {
            throw VelLocalStorageError(VelLocalStorageError::Kind::decodingFailed, suiteName_, key);
        }
    }

    // Stores `value` under `key`, replacing what was there; none removes the
    // key. Throws VelLocalStorageError (encodingFailed, cryptoFailure).
    template <typename T>
    void set(const std::optional<T>& value, const std::string& key) {
        if (!value) {
            removeObject(key);
            return;
        }
        nlohmann::json json;
        try {
            json = encode(*value);
        } catch (const nlohmann::json::exception&) {
            throw VelLocalStorageError(VelLocalStorageError::Kind::encodingFailed, suiteName_, key);
        }
        sealJSON(json, key);
    }
    template <typename T>
    void set(const T& value, const std::string& key) {
        set(std::optional<T>(value), key);
    }

    void removeObject(const std::string& key);

private:
    template <typename T>
    static nlohmann::json encode(const T& value) {
        if constexpr (detail::IsOptional<T>::value) {
            return value ? encode(*value) : nlohmann::json(nullptr);
        } else {
            return nlohmann::json(value);
        }
    }
    template <typename T>
    static T decode(const nlohmann::json& json) {
        if constexpr (detail::IsOptional<T>::value) {
            if (json.is_null()) {
                return std::nullopt;
            }
            return decode<typename T::value_type>(json);
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // json.get<T>() would cast: 1.5 reads as 1, and a float beyond T's
            // range is undefined behaviour.
            if (auto exact = foundation::exactInteger<T>(json)) {
                return *exact;
            }
            throw detail::NotExactInteger{};
        } else {
            return json.get<T>();
        }
    }

    std::optional<nlohmann::json> openJSON(const std::string& key) const;
    void sealJSON(const nlohmann::json& json, const std::string& key);
    std::string associatedData(const std::string& key) const;

    std::string suiteName_;
    foundation::UserDefaults defaults_;
    std::shared_ptr<const detail::ValueCipher> cipher_;
};

}  // namespace vellocalstorage
