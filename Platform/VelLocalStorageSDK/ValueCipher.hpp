#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellocalstorage::detail {

// Thrown when the system's cipher or random source itself fails, as opposed
// to a sealed text that does not open.
struct CipherFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// AES-256-GCM over one value at a time. The 256-bit key comes from the
// store's key and IV texts through HKDF-SHA256, so any text works as key
// material. Each seal draws a fresh 96-bit nonce, so equal values never seal
// to equal texts; the associated data binds a sealed text to the place it is
// stored, so it does not open elsewhere.
//
// Sealed text: "v1." followed by base64 of nonce (12 bytes) || ciphertext || tag (16 bytes).
class ValueCipher {
public:
    ValueCipher(std::string_view key, std::string_view iv);
    ~ValueCipher();
    ValueCipher(const ValueCipher&) = delete;
    ValueCipher& operator=(const ValueCipher&) = delete;

    std::string seal(std::string_view plaintext, std::string_view associatedData) const;
    // None when the text is not a sealed text of this key and associated data.
    std::optional<std::string> open(std::string_view sealed, std::string_view associatedData) const;

private:
    std::array<std::uint8_t, 32> key_{};
};

}  // namespace vellocalstorage::detail
