#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"

// Claims read from an access token (through JWTDecoder, so unverified). Each
// reader yields none when the token does not decode or the claim is missing or
// of another kind; none of them throws or logs.
namespace vccore {

// The claim names of the backend's access tokens.
namespace JWTClaim {
inline constexpr char expiry[] = "exp";
inline constexpr char subject[] = "sub";
inline constexpr char sessionId[] = "session_id";
inline constexpr char isAnonymous[] = "is_anonymous";
inline constexpr char organizationId[] = "organization_id";
inline constexpr char organizationType[] = "organization_type";
}  // namespace JWTClaim

// "exp": seconds since 1970, whole or fractional. None when it is not a
// number or lies outside 1970-01-01 to 9999-12-31.
std::optional<foundation::Date> expiresAt(std::string_view token);
// "sub": the user's identifier.
std::optional<std::string> jwtUserId(std::string_view token);
// "session_id".
std::optional<std::string> jwtSessionId(std::string_view token);
// "organization_id".
std::optional<std::string> jwtOrganizationId(std::string_view token);
// "organization_type", as the token writes it (no case folding).
std::optional<std::string> jwtOrganizationType(std::string_view token);
// "is_anonymous": a JSON boolean only.
std::optional<bool> jwtIsAnonymous(std::string_view token);

// Whether a new session's token is worth reconnecting the sync connection for:
// it names a user and has not expired at `now`.
bool isJwtValidForReconnect(std::string_view token, foundation::Date now = foundation::Date::now());

}  // namespace vccore
