#include "Supabase/AuthError.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using supabase::AuthError;
using supabase::HttpResponse;

HttpResponse response(int status, const std::string& body, supabase::HttpHeaders headers = {}) {
    return HttpResponse{status, std::move(headers), body};
}

struct Case {
    const char* name;
    HttpResponse response;
    AuthError::Kind kind;
    std::optional<std::string> code;
    std::string message;
};

TEST(AuthErrorTest, ClassifiesEveryBodyShapeByCode) {
    const supabase::HttpHeaders versioned = {{"X-Supabase-Api-Version", "2024-01-01"}};
    const std::vector<Case> cases = {
        {"versioned shape", response(400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})", versioned),
         AuthError::Kind::api, "refresh_token_already_used", "Invalid Refresh Token: Already Used"},
        {"legacy shape", response(400, R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})"),
         AuthError::Kind::api, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"},
        {"rate limit", response(429, R"({"code":"over_request_rate_limit","message":"Request rate limit reached"})", versioned),
         AuthError::Kind::api, "over_request_rate_limit", "Request rate limit reached"},
        {"oauth shape", response(400, R"({"error":"invalid_client","error_description":"Client authentication failed"})"),
         AuthError::Kind::api, "invalid_client", "Client authentication failed"},
        {"code only in header", response(403, R"({"message":"token is expired"})", {{"x-sb-error-code", "bad_jwt"}}),
         AuthError::Kind::api, "bad_jwt", "token is expired"},
        {"gateway shape", response(401, R"({"message":"Invalid API key","hint":"Double check your key"})"),
         AuthError::Kind::api, "unknown", "Invalid API key"},
        {"not json", response(502, "<html>Bad Gateway</html>"), AuthError::Kind::api, "unexpected_failure",
         "Unexpected error (HTTP 502)"},
        {"weak password by code", response(422, R"({"code":"weak_password","message":"Password is too weak","weak_password":{"reasons":["length","characters"]}})", versioned),
         AuthError::Kind::weakPassword, std::nullopt, "Password is too weak"},
        {"weak password legacy", response(422, R"({"code":422,"msg":"Password is too weak","weak_password":{"reasons":["pwned"]}})"),
         AuthError::Kind::weakPassword, std::nullopt, "Password is too weak"},
        {"session gone", response(403, R"({"code":"session_not_found","message":"Session from session_id claim in JWT does not exist"})", versioned),
         AuthError::Kind::sessionMissing, std::nullopt, "Auth session missing."},
        {"session gone legacy", response(403, R"({"code":403,"error_code":"session_not_found","msg":"gone"})"),
         AuthError::Kind::sessionMissing, std::nullopt, "Auth session missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuthError error = supabase::authErrorFromResponse(c.response);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.errorCode(), c.code);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.localizedDescription(), c.message);
        if (c.kind == AuthError::Kind::api) {
            EXPECT_EQ(error.statusCode(), c.response.status);
            ASSERT_TRUE(error.response().has_value());
            EXPECT_EQ(error.response()->body, c.response.body);
        }
    }
}

TEST(AuthErrorTest, WeakPasswordCarriesReasons) {
    auto error = supabase::authErrorFromResponse(
        response(422, R"({"code":422,"msg":"weak","weak_password":{"reasons":["length","pwned"]}})"));
    EXPECT_EQ(error.reasons(), (std::vector<std::string>{"length", "pwned"}));
}

TEST(AuthErrorTest, DescriptionsNameKindCodeAndStatusButNeverTheBody) {
    auto api = supabase::authErrorFromResponse(
        response(400, R"({"code":"validation_failed","message":"bad","secret_field":"body-only-secret"})"));
    EXPECT_EQ(api.description(), "AuthError.api(status: 400, errorCode: \"validation_failed\", message: \"bad\")");
    EXPECT_EQ(api.description().find("body-only-secret"), std::string::npos);

    auto pkce = AuthError::pkceGrantCodeExchange("Identity is already linked", "server_error", "identity_already_exists");
    EXPECT_EQ(pkce.description(),
              "AuthError.pkceGrantCodeExchange(message: \"Identity is already linked\", error: \"server_error\", code: "
              "\"identity_already_exists\")");
    EXPECT_EQ(pkce.error(), "server_error");
    EXPECT_EQ(AuthError::sessionMissing().description(), "AuthError.sessionMissing");
    EXPECT_EQ(AuthError::malformedJWT().kind(), AuthError::Kind::malformedJWT);
}

TEST(AuthErrorTest, ServerMessagesLoseAnythingShapedLikeAToken) {
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl";
    auto error = supabase::authErrorFromResponse(
        response(400, nlohmann::json{{"code", "bad_jwt"}, {"message", "token " + jwt + " is bad"}}.dump()));
    EXPECT_EQ(error.message(), "token [redacted] is bad");
    EXPECT_EQ(error.description().find(jwt), std::string::npos);
}

}  // namespace
