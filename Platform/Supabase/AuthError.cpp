/*
 * Builds the errors of the auth interface and turns a refused HTTP answer into one of them. The
 * named factories go through one private constructor, which sets the kind and cleans the message,
 * and then fill only the fields that kind carries. authErrorFromResponse() picks the factory: it
 * parses the body, looks for a code and a message under several names in a fixed order, and falls
 * back to a text with the status when the body gives none. The text functions later switch on the
 * kind and leave the body kept in the response alone.
 */
#include "Supabase/AuthError.hpp"

#include <nlohmann/json.hpp>

#include "Supabase/JsonText.hpp"
#include "Supabase/Redaction.hpp"

namespace supabase {

// The one place that sets message_, so text sent by a server is scrubbed too, whichever factory
// was called.
AuthError::AuthError(Kind kind, std::string message) : kind_(kind), message_(redaction::scrubTokens(std::move(message))) {}

AuthError AuthError::weakPassword(std::string message, std::vector<std::string> reasons) {
    AuthError e(Kind::weakPassword, std::move(message));
    e.reasons_ = std::move(reasons);
    return e;
}

AuthError AuthError::api(std::string message, std::string errorCode, HttpResponse response) {
    AuthError e(Kind::api, std::move(message));
    e.errorCode_ = std::move(errorCode);
    e.response_ = std::move(response);
    return e;
}

AuthError AuthError::pkceGrantCodeExchange(std::string message, std::optional<std::string> error,
                                           std::optional<std::string> errorCode) {
    AuthError e(Kind::pkceGrantCodeExchange, std::move(message));
    e.error_ = std::move(error);
    e.errorCode_ = std::move(errorCode);
    return e;
}

AuthError AuthError::implicitGrantRedirect(std::string message) {
    return AuthError(Kind::implicitGrantRedirect, std::move(message));
}
AuthError AuthError::missingExpClaim() { return AuthError(Kind::missingExpClaim, "Missing expiration claim in the access token."); }
AuthError AuthError::malformedJWT() { return AuthError(Kind::malformedJWT, "A malformed JWT received."); }
AuthError AuthError::missingURL() { return AuthError(Kind::missingURL, "Missing URL."); }
AuthError AuthError::invalidRedirectScheme() { return AuthError(Kind::invalidRedirectScheme, "Invalid redirect scheme."); }
AuthError AuthError::sessionMissing() { return AuthError(Kind::sessionMissing, "Auth session missing."); }

// Only api() stores a response, so the other kinds give nullopt.
std::optional<int> AuthError::statusCode() const {
    if (response_) {
        return response_->status;
    }
    return std::nullopt;
}

namespace {
// An absent value prints as bare nil, which keeps it apart from an empty string, printed as a pair
// of quotes.
std::string quoted(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; }
}  // namespace

std::string AuthError::description() const {
    switch (kind_) {
        case Kind::weakPassword:
            return "AuthError.weakPassword(message: \"" + message_ + "\")";
        case Kind::api:
            return "AuthError.api(status: " + std::to_string(statusCode().value_or(0)) +
                   ", errorCode: " + quoted(errorCode_) + ", message: \"" + message_ + "\")";
        case Kind::pkceGrantCodeExchange:
            return "AuthError.pkceGrantCodeExchange(message: \"" + message_ + "\", error: " + quoted(error_) +
                   ", code: " + quoted(errorCode_) + ")";
        case Kind::implicitGrantRedirect:
            return "AuthError.implicitGrantRedirect(message: \"" + message_ + "\")";
        case Kind::missingExpClaim: return "AuthError.missingExpClaim";
        case Kind::malformedJWT: return "AuthError.malformedJWT";
        case Kind::missingURL: return "AuthError.missingURL";
        case Kind::invalidRedirectScheme: return "AuthError.invalidRedirectScheme";
        case Kind::sessionMissing: return "AuthError.sessionMissing";
    }
    // Reached only if kind_ holds none of the enumerators.
    return "AuthError";
}

std::string AuthError::localizedDescription() const { return message_; }

namespace {

// Empty strings and values of another type count as missing, so the caller's search moves on to
// the next name.
std::optional<std::string> stringField(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

AuthError authErrorFromResponse(HttpResponse response) {
    auto parsed = answerJson(response.body);
    if (parsed.tooDeep) {
        return AuthError::api(tooDeepErrorBodyText(response.status),
                              response.header("x-sb-error-code").value_or("unexpected_failure"), std::move(response));
    }
    const nlohmann::json& body = parsed.value;
    // Text that is not JSON and a JSON array both land here.
    if (!body.is_object()) {
        // Copied out before the response is moved into the error, as arguments are evaluated in no
        // set order.
        auto code = response.header("x-sb-error-code").value_or("unexpected_failure");
        return AuthError::api("Unexpected error (HTTP " + std::to_string(response.status) + ")", code,
                              std::move(response));
    }
    // A string "code" is the newer shape; an integer one is the HTTP status of
    // the older shape, whose code sits in "error_code".
    std::optional<std::string> code = stringField(body, "code");
    // {"code": 400, "error_code": "user_banned"} gives user_banned, since the integer was skipped
    // above. The header is asked before the OAuth "error" field.
    if (!code) code = stringField(body, "error_code");
    if (!code) code = response.header("x-sb-error-code");
    if (!code) code = stringField(body, "error");

    // A body with only {"error": "invalid_grant"} and no code header yields that text as both code
    // and message.
    std::optional<std::string> message = stringField(body, "msg");
    if (!message) message = stringField(body, "message");
    if (!message) message = stringField(body, "error_description");
    if (!message) message = stringField(body, "error");
    std::string text = message.value_or("Unexpected error (HTTP " + std::to_string(response.status) + ")");

    auto weak = body.find("weak_password");
    // A weak_password object decides the kind only when no code was found; next to a different
    // code it is ignored.
    if (code == "weak_password" || (!code && weak != body.end() && weak->is_object())) {
        std::vector<std::string> reasons;
        if (weak != body.end() && weak->is_object()) {
            auto list = weak->find("reasons");
            if (list != weak->end() && list->is_array()) {
                for (const auto& reason : *list) {
                    if (reason.is_string()) reasons.push_back(reason.get<std::string>());
                }
            }
        }
        return AuthError::weakPassword(std::move(text), std::move(reasons));
    }
    // Message and response are dropped here: callers get the same error as when the client holds
    // no session.
    if (code == "session_not_found") {
        return AuthError::sessionMissing();
    }
    return AuthError::api(std::move(text), code.value_or("unknown"), std::move(response));
}

}  // namespace supabase
