/*
 * Reduces an access token to the identity fields that snapshots are compared by: a token of three
 * pieces is decoded and its claims copied, while others are kept whole.
 */
#include "VeloraCloud/records/UpsertSnapshot.hpp"

#include <string_view>

#include "VeloraCloudCore/JWTDecoder.hpp"

namespace vc {

namespace {

// Whether cutting at every "." and dropping the empty pieces leaves three.
bool hasThreePieces(std::string_view token) {
    int pieces = 0;
    // For ".a..b.c" the two empty pieces are skipped and a, b and c counted, giving 3; "a.b" gives
    // 2.
    while (!token.empty()) {
        const auto dot = token.find('.');
        if (dot != 0) {
            ++pieces;
        }
        token = dot == std::string_view::npos ? std::string_view() : token.substr(dot + 1);
    }
    return pieces == 3;
}

// An absent claim or one of another type gives none: "is_anonymous" holding the string "true"
// leaves isAnonymous empty.
template <typename T>
std::optional<T> claim(const nlohmann::json& claims, const char* name) {
    const auto found = claims.find(name);
    if (found == claims.end()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? std::optional<bool>(found->get<bool>()) : std::nullopt;
    } else {
        return found->is_string() ? std::optional<std::string>(found->get<std::string>()) : std::nullopt;
    }
}

}  // namespace

UpsertSnapshot::UpsertSnapshot(const std::optional<std::string>& accessToken, UpsertData data)
    : data(std::move(data)) {
    if (accessToken && hasThreePieces(*accessToken)) {
        if (auto claims = vccore::JWTDecoder::decodeJWT(*accessToken)) {
            userIdentity = claim<std::string>(*claims, "user_id");
            sessionIdentity = claim<std::string>(*claims, "session_id");
            isAnonymous = claim<bool>(*claims, "is_anonymous");
            // A decoded token never reaches the fallback below, so without a "user_id" claim
            // userIdentity stays empty.
            return;
        }
    }
    userIdentity = accessToken;
}

}  // namespace vc
