/*
 * Decodes the auth JSON into a Session and its User. Required fields throw DecodingError when
 * missing or unusable; the others fall back to an empty string, an empty object or null. Which
 * helper reads a field decides how strict it is. decodeSession() settles the tokens and the expiry
 * first, then passes the nested user to decodeUser().
 */
#include "Supabase/Session.hpp"

#include "Foundation/ExactInteger.hpp"
#include "Supabase/DecodingError.hpp"

namespace supabase {

namespace {

std::string requiredString(const nlohmann::json& json, const char* key, const char* what) {
    auto it = json.find(key);
    // The type is checked before get_ref(), which would throw nlohmann's own exception on a
    // non-string. An empty string counts as missing.
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        throw DecodingError(std::string(what) + " has no \"" + key + "\"");
    }
    return it->get<std::string>();
}

std::string optionalString(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Folds missing, non-string and "" into null, so a present optional holds text.
std::optional<std::string> nonEmptyString(const nlohmann::json& json, const char* key) {
    std::string value = optionalString(json, key);
    return value.empty() ? std::nullopt : std::optional(value);
}

// A missing, null or wrongly typed field becomes {}, so callers can look up keys without checking
// the type first.
nlohmann::json objectField(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_object() ? *it : nlohmann::json::object();
}

std::optional<std::int64_t> integerField(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    // Null means absent or not a number, so the text "3600" counts as absent. A number that does
    // not convert exactly throws instead, which keeps a bad value from being taken for a missing
    // one.
    if (it == json.end() || !it->is_number()) {
        return std::nullopt;
    }
    auto value = foundation::exactInteger<std::int64_t>(*it);
    if (!value) {
        throw DecodingError(std::string("session's \"") + key + "\" is not an integer within 64 bits");
    }
    return value;
}

}  // namespace

User decodeUser(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw DecodingError("user is not an object");
    }
    User user;
    user.id = requiredString(json, "id", "user");
    user.aud = optionalString(json, "aud");
    user.role = optionalString(json, "role");
    user.email = nonEmptyString(json, "email");
    auto anonymous = json.find("is_anonymous");
    // Anything but a JSON true gives false; the type check keeps get<bool>() from throwing on a
    // string or null.
    user.isAnonymous = anonymous != json.end() && anonymous->is_boolean() && anonymous->get<bool>();
    user.appMetadata = objectField(json, "app_metadata");
    user.userMetadata = objectField(json, "user_metadata");
    user.createdAt = optionalString(json, "created_at");
    user.updatedAt = optionalString(json, "updated_at");
    auto identities = json.find("identities");
    if (identities != json.end() && identities->is_array()) {
        for (const auto& item : *identities) {
            // Identities are read leniently: an entry that is not an object is dropped and missing
            // ids become empty strings, so one odd entry does not fail the whole user.
            if (!item.is_object()) continue;
            UserIdentity identity;
            identity.identityId = optionalString(item, "identity_id");
            identity.id = optionalString(item, "id");
            identity.userId = optionalString(item, "user_id");
            identity.provider = optionalString(item, "provider");
            identity.email = nonEmptyString(item, "email");
            identity.identityData = objectField(item, "identity_data");
            user.identities.push_back(std::move(identity));
        }
    }
    return user;
}

Session decodeSession(const nlohmann::json& json, std::int64_t now) {
    if (!json.is_object()) {
        throw DecodingError("session is not an object");
    }
    Session session;
    session.accessToken = requiredString(json, "access_token", "session");
    session.refreshToken = requiredString(json, "refresh_token", "session");
    auto expiresIn = integerField(json, "expires_in");
    // Required even when expires_at is present, since the session stores both.
    if (!expiresIn) {
        throw DecodingError("session has no \"expires_in\"");
    }
    session.expiresIn = *expiresIn;
    // The server's own expiry wins. Otherwise it is counted from now, in seconds: now 1000 and
    // expires_in 3600 give 4600. The checked sum comes back empty on overflow, which ends in the
    // throw below.
    if (auto expiresAt = integerField(json, "expires_at")) {
        session.expiresAt = *expiresAt;
    } else if (auto sum = foundation::checkedSum(now, *expiresIn)) {
        session.expiresAt = *sum;
    } else {
        throw DecodingError("session's \"expires_in\" reaches past the end of time");
    }
    session.tokenType = nonEmptyString(json, "token_type").value_or("bearer");
    session.providerToken = nonEmptyString(json, "provider_token");
    session.providerRefreshToken = nonEmptyString(json, "provider_refresh_token");
    auto user = json.find("user");
    if (user == json.end()) {
        throw DecodingError("session has no \"user\"");
    }
    // A user that is present but null passes the check above and is refused here as "user is not
    // an object".
    session.user = decodeUser(*user);
    return session;
}

}  // namespace supabase
