#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace supabase {

struct UserIdentity {
    std::string identityId;  // the identity row's id
    std::string id;          // the provider's subject
    std::string userId;
    std::string provider;
    std::optional<std::string> email;
    nlohmann::json identityData = nlohmann::json::object();
};

struct User {
    std::string id;
    std::string aud;
    std::string role;
    std::optional<std::string> email;  // absent when the server sends none or ""
    bool isAnonymous = false;
    nlohmann::json appMetadata = nlohmann::json::object();
    nlohmann::json userMetadata = nlohmann::json::object();
    std::vector<UserIdentity> identities;
    std::string createdAt;
    std::string updatedAt;
};

// A signed-in session. Holds secrets: never log or print one; describe it
// with `hasSession`-style facts instead.
struct Session {
    std::string accessToken;
    std::string tokenType = "bearer";
    std::int64_t expiresIn = 0;
    std::int64_t expiresAt = 0;  // seconds since 1970
    std::string refreshToken;
    std::optional<std::string> providerToken;
    std::optional<std::string> providerRefreshToken;
    User user;

    // Expired, or expiring within `margin` (>= 0) seconds of `now`.
    bool isExpired(std::int64_t now, std::int64_t margin = 0) const {
        // In unsigned arithmetic: an expiry near either end of int64 must not overflow.
        return expiresAt <= now ||
               static_cast<std::uint64_t>(expiresAt) - static_cast<std::uint64_t>(now) <= static_cast<std::uint64_t>(margin);
    }
};

// Decoders of the auth JSON; throw DecodingError naming the missing field.
User decodeUser(const nlohmann::json& json);
// `now` fills expires_at when the server leaves it out.
Session decodeSession(const nlohmann::json& json, std::int64_t now);

}  // namespace supabase
