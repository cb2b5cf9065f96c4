/*
 * Checks the local backend's auth service without a provider: anonymous sign-up, refresh token
 * rotation, the user endpoint, logout and the shape of errors. Each test starts its own
 * DevBackend; those that need a session get one from signUp() and pass its tokens on through
 * refresh() and bearer(). Control methods such as revokeSessions(), deleteUser() and
 * advanceClock() bring about states that a client could not reach quickly or at all, so expiry is
 * tested without waiting. The order of refreshes matters, because using one token changes how
 * older ones are treated.
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

TEST(DevBackendAuth, AnonymousSignUpReturnsFullSessionAndClaims) {
    DevBackend backend;
    // The object given as data must come back as user_metadata in three places: the session's
    // user, the token's claims and the backend's own user list.
    auto session = signUp(backend, {{"locale", "de"}});
    for (auto key : {"access_token", "token_type", "expires_in", "expires_at", "refresh_token", "user"}) {
        EXPECT_TRUE(session.contains(key)) << key;
    }
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_EQ(session["expires_in"], 3600);
    const auto& user = session["user"];
    EXPECT_EQ(user["is_anonymous"], true);
    EXPECT_EQ(user["user_metadata"], json({{"locale", "de"}}));
    EXPECT_EQ(user["email"], "");
    EXPECT_EQ(user["phone"], "");
    EXPECT_EQ(user["aud"], "authenticated");
    EXPECT_EQ(user["identities"], json::array());
    EXPECT_TRUE(user.contains("created_at") && user.contains("updated_at"));

    auto c = claims(session["access_token"]);
    EXPECT_EQ(c["sub"], user["id"]);
    EXPECT_EQ(c["user_id"], user["id"]);
    EXPECT_EQ(c["aud"], "authenticated");
    EXPECT_EQ(c["role"], "authenticated");
    EXPECT_EQ(c["is_anonymous"], true);
    EXPECT_EQ(c["aal"], "aal1");
    EXPECT_EQ(c["amr"][0]["method"], "anonymous");
    // The token and the session body must agree: exp equals expires_at, and iat lies 3600 seconds
    // earlier, the same number as expires_in.
    EXPECT_EQ(c["exp"], session["expires_at"]);
    EXPECT_EQ(c["exp"].get<std::int64_t>() - c["iat"].get<std::int64_t>(), 3600);
    EXPECT_EQ(c["iss"], backend.url() + "/auth/v1");
    EXPECT_EQ(c["user_metadata"], json({{"locale", "de"}}));
    EXPECT_TRUE(c["session_id"].is_string());
    // For a user with no organisation the claim is left out altogether, so readers must test for
    // its presence.
    EXPECT_FALSE(c.contains("organization_id"));

    auto cl = client(backend);
    auto me = cl.Get("/auth/v1/user", bearer(session["access_token"]));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    EXPECT_EQ(body(me)["id"], user["id"]);

    auto users = backend.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["user_metadata"], json({{"locale", "de"}}));
}

TEST(DevBackendAuth, SignUpRefusesNonObjectData) {
    DevBackend backend;
    auto c = client(backend);
    // JSON that parses but has the wrong shape, such as a number for data or an array as the body,
    // is refused with the same code as text that does not parse.
    for (auto payload : {R"({"data": 5})", "[]", ""}) {
        auto result = c.Post("/auth/v1/signup", payload, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << payload;
        EXPECT_EQ(body(result)["error_code"], "bad_json") << payload;
    }
}

TEST(DevBackendAuth, RefreshRotatesAcceptsTheParentAndKillsTheSessionOnOlderReuse) {
    DevBackend backend;
    auto session = signUp(backend);
    std::string rt0 = session["refresh_token"];

    auto first = refresh(backend, rt0);
    ASSERT_EQ(first->status, 200);
    std::string rt1 = body(first)["refresh_token"];
    EXPECT_NE(rt1, rt0);
    EXPECT_EQ(body(first)["user"]["id"], session["user"]["id"]);
    // Rotation replaces the refresh token but stays within one session, so session_id and the
    // user's id carry over to the new access token.
    EXPECT_EQ(claims(body(first)["access_token"])["session_id"], claims(session["access_token"])["session_id"]);

    // The answer to the first refresh was "lost": its parent gets rt1 again.
    auto retry = refresh(backend, rt0);
    ASSERT_EQ(retry->status, 200);
    EXPECT_EQ(body(retry)["refresh_token"], rt1);

    // Using rt1 creates rt2 and makes rt0 two steps old. Just before, rt0 was the direct parent of
    // the newest token and was still accepted; now the same request counts as reuse.
    auto second = refresh(backend, rt1);
    ASSERT_EQ(second->status, 200);
    std::string rt2 = body(second)["refresh_token"];

    auto reuse = refresh(backend, rt0);
    EXPECT_EQ(reuse->status, 400);
    EXPECT_EQ(body(reuse)["error_code"], "refresh_token_already_used");
    // The session is dead now: even the newest token fails, and so do its
    // access tokens at the auth service.
    auto after = refresh(backend, rt2);
    EXPECT_EQ(after->status, 400);
    EXPECT_EQ(body(after)["error_code"], "refresh_token_already_used");
    auto c = client(backend);
    // This access token is well within its lifetime, so the refusal comes from looking up the
    // session and not from the token's own expiry.
    auto me = c.Get("/auth/v1/user", bearer(body(second)["access_token"]));
    EXPECT_EQ(me->status, 403);
    EXPECT_EQ(body(me)["error_code"], "session_not_found");
}

TEST(DevBackendAuth, ReuseIntervalAcceptsOlderTokensUntilItRunsOut) {
    // The 30 is the reuse interval in seconds. Moving the clock by 31 further down steps just past
    // it.
    DevBackend backend(DevBackend::Options{3600, 30, ""});
    auto session = signUp(backend);
    std::string rt0 = session["refresh_token"];
    std::string rt1 = body(refresh(backend, rt0))["refresh_token"];
    std::string rt2 = body(refresh(backend, rt1))["refresh_token"];

    auto withinWindow = refresh(backend, rt0);
    ASSERT_EQ(withinWindow->status, 200);
    // Although rt0 is two steps old, the window lets it through, and it yields the newest token
    // rt2, not its direct successor rt1.
    EXPECT_EQ(body(withinWindow)["refresh_token"], rt2);

    backend.advanceClock(31);
    auto late = refresh(backend, rt0);
    EXPECT_EQ(late->status, 400);
    EXPECT_EQ(body(late)["error_code"], "refresh_token_already_used");
}

TEST(DevBackendAuth, ErrorBodyShapeFollowsTheApiVersionHeader) {
    DevBackend backend;
    // Without the version header, code is the numeric status, next to error_code and msg. With the
    // header, code holds the text and msg becomes message. The HTTP status and the x-sb-error-code
    // header are the same either way, so clients can rely on those for both shapes.
    auto legacy = refresh(backend, "unknown-token-value");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->status, 400);
    EXPECT_EQ(body(legacy), json({{"code", 400},
                                  {"error_code", "refresh_token_not_found"},
                                  {"msg", "Invalid Refresh Token: Refresh Token Not Found"}}));
    EXPECT_EQ(legacy->get_header_value("x-sb-error-code"), "refresh_token_not_found");
    EXPECT_FALSE(legacy->has_header("X-Supabase-Api-Version"));

    auto versioned = refresh(backend, "unknown-token-value", {{"X-Supabase-Api-Version", "2024-01-01"}});
    ASSERT_TRUE(versioned);
    EXPECT_EQ(versioned->status, 400);
    EXPECT_EQ(body(versioned),
              json({{"code", "refresh_token_not_found"}, {"message", "Invalid Refresh Token: Refresh Token Not Found"}}));
    EXPECT_EQ(versioned->get_header_value("x-sb-error-code"), "refresh_token_not_found");
    EXPECT_EQ(versioned->get_header_value("X-Supabase-Api-Version"), "2024-01-01");
}

TEST(DevBackendAuth, RefreshFailuresCarryTheirCodes) {
    DevBackend backend;
    // Three sessions are ended in three ways because the codes differ: revoking leaves a token
    // that is known but has no session, while deleting the user or logging out makes the token
    // itself unknown.
    auto revoked = signUp(backend);
    backend.revokeSessions(revoked["user"]["id"]);
    auto deleted = signUp(backend);
    backend.deleteUser(deleted["user"]["id"]);
    auto loggedOut = signUp(backend);
    auto c = client(backend);
    ASSERT_EQ(c.Post("/auth/v1/logout", bearer(loggedOut["access_token"]), "", "application/json")->status, 204);

    struct Case {
        std::string name;
        std::string path;
        std::string payload;
        std::string code;
    };
    // Takes json and not a string, so that a case can send the number 12 as its token.
    auto refreshBody = [](const json& token) { return json{{"refresh_token", token}}.dump(); };
    const Case cases[] = {
        {"short token", "/auth/v1/token?grant_type=refresh_token", refreshBody("abc"), "validation_failed"},
        {"not text", "/auth/v1/token?grant_type=refresh_token", refreshBody(12), "validation_failed"},
        {"bad json", "/auth/v1/token?grant_type=refresh_token", "{", "bad_json"},
        {"no grant", "/auth/v1/token", refreshBody("abcdefghijklmnop"), "invalid_credentials"},
        {"revoked session", "/auth/v1/token?grant_type=refresh_token", refreshBody(revoked["refresh_token"]),
         "session_not_found"},
        {"deleted user", "/auth/v1/token?grant_type=refresh_token", refreshBody(deleted["refresh_token"]),
         "refresh_token_not_found"},
        {"logged out", "/auth/v1/token?grant_type=refresh_token", refreshBody(loggedOut["refresh_token"]),
         "refresh_token_not_found"},
    };
    // The cases share one backend and must not affect each other, which holds because each one is
    // refused. The name is added to every check to show which row failed.
    for (const auto& tc : cases) {
        auto result = c.Post(tc.path, tc.payload, "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, 400) << tc.name;
        EXPECT_EQ(body(result)["error_code"], tc.code) << tc.name;
    }
}

TEST(DevBackendAuth, UserEndpointChecksTokenUserAndSession) {
    DevBackend backend;
    // Three separate users, so that logging one out and deleting another leaves the live session
    // usable for the tampering and expiry checks.
    auto live = signUp(backend);
    auto loggedOut = signUp(backend);
    auto deleted = signUp(backend);
    auto c = client(backend);
    ASSERT_EQ(c.Post("/auth/v1/logout?scope=local", bearer(loggedOut["access_token"]), "", "")->status, 204);
    backend.deleteUser(deleted["user"]["id"]);
    std::string token = live["access_token"];
    auto tampered = token.substr(0, token.size() - 2) + (token.back() == 'A' ? "BB" : "AA");
    // Signed with the backend's own secret and an exp far ahead, so the subject is the only thing
    // wrong with it.
    auto notUuid = devbackend::jwt::signHs256({{"sub", "not-a-uuid"}, {"exp", 4102444800}}, backend.jwtSecret());

    struct Case {
        std::string name;
        httplib::Headers headers;
        int status;
        std::string code;
    };
    // The statuses form groups: 401 when no bearer token was sent, 403 when the token, its user or
    // its session fails a check, and 400 for a correctly signed token whose sub is not a UUID.
    const Case cases[] = {
        {"no header", {}, 401, "no_authorization"},
        {"not bearer", {{"Authorization", "Basic abc"}}, 401, "no_authorization"},
        {"anon key", bearer(backend.anonKey()), 403, "bad_jwt"},
        {"tampered", bearer(tampered), 403, "bad_jwt"},
        {"sub not uuid", bearer(notUuid), 400, "bad_jwt"},
        {"logged out", bearer(loggedOut["access_token"]), 403, "session_not_found"},
        {"deleted user", bearer(deleted["access_token"]), 403, "user_not_found"},
    };
    for (const auto& tc : cases) {
        auto result = c.Get("/auth/v1/user", tc.headers);
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name;
        EXPECT_EQ(body(result)["error_code"], tc.code) << tc.name;
    }
    // The clock moves last, as it ages every token of this backend. 3601 is one second past the
    // 3600 second lifetime.
    backend.advanceClock(3601);
    auto expired = c.Get("/auth/v1/user", bearer(token));
    EXPECT_EQ(expired->status, 403);
    EXPECT_EQ(body(expired)["error_code"], "bad_jwt");
}

TEST(DevBackendAuth, LogoutRejectsUnknownScope) {
    DevBackend backend;
    auto session = signUp(backend);
    auto c = client(backend);
    auto result = c.Post("/auth/v1/logout?scope=everywhere", bearer(session["access_token"]), "", "");
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(body(result)["error_code"], "validation_failed");
    // A refused logout must leave the session alive, so its refresh token still works.
    EXPECT_EQ(refresh(backend, session["refresh_token"])->status, 200);
}

TEST(DevBackendAuth, TokenLifetimeAndOrganisationClaimsFollowTheControlApi) {
    DevBackend backend;
    // Set before sign-up, because a token's lifetime is written into it when it is issued.
    backend.setAccessTokenLifetime(120);
    auto session = signUp(backend);
    EXPECT_EQ(session["expires_in"], 120);
    auto c0 = claims(session["access_token"]);
    EXPECT_EQ(c0["exp"].get<std::int64_t>() - c0["iat"].get<std::int64_t>(), 120);

    backend.setUserOrganization(session["user"]["id"], "org-1", "Business");
    // Claims are fixed when a token is issued, so the organisation appears in the token from the
    // next refresh, not in the one the client already holds.
    auto refreshed = body(refresh(backend, session["refresh_token"]));
    auto c1 = claims(refreshed["access_token"]);
    EXPECT_EQ(c1["organization_id"], "org-1");
    EXPECT_EQ(c1["organization_type"], "Business");

    backend.setUserOrganization(session["user"]["id"], "", "");
    // Uses the refresh token from the previous step, since each refresh hands out a new one. Both
    // claims must be absent from the result.
    auto cleared = claims(body(refresh(backend, refreshed["refresh_token"]))["access_token"]);
    EXPECT_FALSE(cleared.contains("organization_id"));
    EXPECT_FALSE(cleared.contains("organization_type"));
}

}  // namespace
