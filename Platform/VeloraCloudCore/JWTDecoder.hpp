#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vccore {

// Reads a JWT's claims without verifying its signature: the client never
// holds the signing secret, and the backend verifies every token it is sent.
// So the claims are good for deciding (when to refresh, whom the token names),
// never for granting anything.
class JWTDecoder {
public:
    // Tokens longer than this are refused unread.
    static constexpr std::size_t maxTokenLength = 16 * 1024;

    // The payload's claims as a JSON object, or none unless the token is three
    // "."-separated base64url segments (padding optional) whose middle one is
    // a JSON object. Never throws.
    static std::optional<nlohmann::json> decodeJWT(std::string_view token);
};

}  // namespace vccore
