/*
 * Converts between raw bytes and the URL form of base64 by way of the standard codec. Bytes 0xFB
 * 0xFF become "+/8=" there and leave encode() as "-_8".
 */
#include "Supabase/Base64URL.hpp"

#include <algorithm>

#include "Foundation/Base64.hpp"

namespace supabase::base64url {

std::string encode(std::string_view bytes) {
    std::string text = foundation::base64Encode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::optional<std::string> decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    std::string standard(text);
    // Refused before the mapping below, after which a standard '+' could not be told from a
    // converted '-'.
    if (standard.find_first_of("+/") != std::string::npos) {
        return std::nullopt;
    }
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    // Restores the padding removed above: 3 characters get one '=', 2 get two, and a multiple of 4
    // gets none.
    standard.append((4 - standard.size() % 4) % 4, '=');
    auto bytes = foundation::base64Decode(standard);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace supabase::base64url
