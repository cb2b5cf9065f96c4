#pragma once

#include <cstdint>
#include <string>

#include "Foundation/Error.hpp"

namespace vellocalstorage {

// Why an encrypted-store operation failed. The texts name the store's suite
// and the entry's key, never a value or key material.
class VelLocalStorageError : public foundation::Error {
public:
    enum class Kind : std::uint8_t {
        // The configuration names no usable suite.
        invalidConfiguration,
        // The value could not be turned into JSON.
        encodingFailed,
        // The stored entry is not a sealed value of this store: damaged,
        // tampered with, or sealed under other key material.
        unreadableValue,
        // The entry opened, but its JSON is not a value of the requested type.
        decodingFailed,
        // The system's cipher or random source failed.
        cryptoFailure,
    };

    VelLocalStorageError(Kind kind, std::string suiteName, std::string key);

    Kind kind() const { return kind_; }
    const std::string& suiteName() const { return suiteName_; }
    const std::string& key() const { return key_; }

    std::string description() const override;
    std::string localizedDescription() const override;

private:
    Kind kind_;
    std::string suiteName_;
    std::string key_;
};

}  // namespace vellocalstorage
