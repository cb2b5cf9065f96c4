/*
 * Converts between 16 raw bytes and hyphenated hexadecimal text, draws new identifiers from
 * OpenSSL's random source, and maps them to JSON strings. Both text forms share one formatter and
 * differ only in the digit table passed to it. The JSON functions go through the same text and
 * parse paths, so a written identifier reads back equal.
 */
#include "Foundation/UUID.hpp"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "Foundation/Error.hpp"
#include "Foundation/OpenSSLUse.hpp"
#include "Foundation/PercentEncoding.hpp"

namespace foundation {

namespace {

// Two digits per byte plus the hyphens already passed: the breaks after bytes 4, 6, 8 and 10 fall
// at 8, 12+1, 16+2 and 20+3.
bool isHyphenPosition(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

std::string format(const UUID::Bytes& bytes, const char* digits) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

UUID UUID::random() {
    Bytes bytes{};
    const OpenSSLUse openSSL;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw NSError("UUID", 1, "The system random source failed");
    }
    // The version is the high half of byte 6: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The variant is the top two bits of byte 8, set to binary 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int value = hexDigitValue(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        // The first digit of a pair fills the high half: "A7" gives 0xA0, then 0xA7. The length
        // check leaves 32 digits, so the index stays below 16.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const { return format(bytes_, "0123456789ABCDEF"); }

std::string UUID::lowercasedString() const { return format(bytes_, "0123456789abcdef"); }

void to_json(nlohmann::json& json, const UUID& uuid) { json = uuid.uuidString(); }

void from_json(const nlohmann::json& json, UUID& uuid) {
    if (!json.is_string()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be a UUID string, but is ") +
                                                          json.type_name(), &json);
    }
    auto parsed = UUID::parse(json.get_ref<const std::string&>());
    if (!parsed) {
        throw nlohmann::json::type_error::create(302, "string is not a UUID", &json);
    }
    // Assigned only after a full parse, so a throw leaves the target unchanged.
    uuid = *parsed;
}

}  // namespace foundation
