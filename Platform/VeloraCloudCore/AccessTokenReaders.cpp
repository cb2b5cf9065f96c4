/*
 * Picks single claims out of an access token. Every reader ends up in claim(), which decodes the
 * token afresh at each call, and then checks the JSON kind before converting, so a claim of the
 * wrong kind becomes none instead of an exception. Nothing is kept between calls.
 */
#include "VeloraCloudCore/AccessTokenReaders.hpp"

#include <cmath>

#include "VeloraCloudCore/JWTDecoder.hpp"

namespace vccore {

namespace {

// 9999-12-31T23:59:59Z: beyond it an expiry is surely not a real one.
constexpr double kLatestExpirySeconds = 253402300799.0;

std::optional<nlohmann::json> claim(std::string_view token, const char* name) {
    auto claims = JWTDecoder::decodeJWT(token);
    if (!claims) {
        return std::nullopt;
    }
    auto found = claims->find(name);
    if (found == claims->end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<std::string> textClaim(std::string_view token, const char* name) {
    auto value = claim(token, name);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

}  // namespace

std::optional<foundation::Date> expiresAt(std::string_view token) {
    auto value = claim(token, JWTClaim::expiry);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const double seconds = value->get<double>();
    // Checked before the conversion, so Date receives only values from 0 to 253402300799. An
    // expiry written in milliseconds, such as 1700000000000, is above the limit and gives none.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLatestExpirySeconds) {
        return std::nullopt;
    }
    return foundation::Date::fromSecondsSince1970(seconds);
}

std::optional<std::string> jwtUserId(std::string_view token) { return textClaim(token, JWTClaim::subject); }
std::optional<std::string> jwtSessionId(std::string_view token) { return textClaim(token, JWTClaim::sessionId); }
std::optional<std::string> jwtOrganizationId(std::string_view token) {
    return textClaim(token, JWTClaim::organizationId);
}
std::optional<std::string> jwtOrganizationType(std::string_view token) {
    return textClaim(token, JWTClaim::organizationType);
}

std::optional<bool> jwtIsAnonymous(std::string_view token) {
    auto value = claim(token, JWTClaim::isAnonymous);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

bool isJwtValidForReconnect(std::string_view token, foundation::Date now) {
    auto user = jwtUserId(token);
    auto expiry = expiresAt(token);
    // A token that expires exactly at `now` counts as expired, and one without a readable expiry
    // is refused, not taken as unlimited. An empty "sub" names nobody.
    return user && !user->empty() && expiry && now < *expiry;
}

}  // namespace vccore
