#include "VeloraCloudCore/JWTDecoder.hpp"

#include <string>

#include "Foundation/Base64.hpp"
#include "Foundation/JsonNesting.hpp"

namespace vccore {

namespace {

// base64url (RFC 4648 §5) to bytes, padding optional; none for any other character.
std::optional<std::string> decodeBase64URL(std::string_view segment) {
    while (!segment.empty() && segment.back() == '=') {
        segment.remove_suffix(1);
    }
    // Four characters carry three bytes, so a last group of two or three still holds one or two
    // bytes. A single leftover character holds just six bits, less than a byte.
    if (segment.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string standard;
    standard.reserve(segment.size() + 3);
    for (char c : segment) {
        if (c == '-') {
            standard += '+';
        } else if (c == '_') {
            standard += '/';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            standard += c;
        } else {
            return std::nullopt;
        }
    }
    // Puts the padding back: 6 characters leave 2 over and get two '='. The outer % 4 turns the 4
    // that a length of 8 would give into 0.
    standard.append((4 - standard.size() % 4) % 4, '=');
    auto bytes = foundation::base64Decode(standard);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::optional<nlohmann::json> JWTDecoder::decodeJWT(std::string_view token) {
    if (token.size() > maxTokenLength) {
        return std::nullopt;
    }
    const auto firstDot = token.find('.');
    if (firstDot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto secondDot = token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto payload = token.substr(firstDot + 1, secondDot - firstDot - 1);
    if (firstDot == 0 || payload.empty()) {
        return std::nullopt;
    }
    auto text = decodeBase64URL(payload);
    if (!text) {
        return std::nullopt;
    }
    // Without exceptions: an unparsable number (too large for a double) makes
    // the whole payload unreadable rather than throwing, and so does nesting
    // too deep to copy safely.
    auto claims = foundation::parseJsonWithinNesting(*text).value;
    if (claims.is_discarded() || !claims.is_object()) {
        return std::nullopt;
    }
    return claims;
}

}  // namespace vccore
