/*
 * Converts between bytes and text by packing three bytes, or four characters of six bits, into one
 * 24-bit group with the first item in the highest bits. Both directions walk group by group, and
 * only the last group may be short. Empty input gives empty output both ways, not a failure.
 */
#include "Foundation/Base64.hpp"

#include <algorithm>

namespace foundation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // Also the answer for '=', so padding in a group's first two places is rejected by the
    // decoder.
    return -1;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t available = std::min<std::size_t>(3, bytes.size() - i);
        // Missing bytes stay zero. The bytes 4D 61 make 0x4D6100, whose sextets 19, 22 and 4 give
        // "TWE", and '=' fills the fourth place.
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (available > 1) {
            group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        }
        if (available > 2) {
            group |= bytes[i + 2];
        }
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += available > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text += available > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int padding = (text[i + 3] == '=' ? 1 : 0) + (text[i + 2] == '=' ? 1 : 0);
        // Padding may stand only at the very end, and "ab=c" fails because a character follows the
        // '='.
        if ((padding > 0 && !last) || (text[i + 2] == '=' && text[i + 3] != '=')) {
            return std::nullopt;
        }
        std::uint32_t group = 0;
        for (int j = 0; j < 4 - padding; ++j) {
            const int value = sextet(text[i + static_cast<std::size_t>(j)]);
            if (value < 0) {
                return std::nullopt;
            }
            // The shifts run 18, 12, 6, 0. "TWE=" stops after three and rebuilds 0x4D6100, of
            // which two bytes are kept.
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(group));
        }
    }
    return bytes;
}

}  // namespace foundation
