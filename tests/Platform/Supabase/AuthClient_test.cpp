/*
 * Drives the auth client against a scripted backend: a test sets the responses by method and path,
 * calls the client, then checks the requests sent, the session kept and the events published.
 * FakeBackend ties together the client, the fake transport and a settable clock, so expiry is
 * tested without waiting. Its signIn() leaves a session with access-1 and refresh-1 that expires
 * at kNow + 3600. A stream opens with initialSession, so tests that subscribe after signIn() see
 * just the later changes behind it.
 */
#include "Supabase/AuthClient.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "ClientTestSupport.hpp"
#include "Supabase/HttpTransport.hpp"

namespace {

using namespace supabasetest;
using supabase::AuthChangeEvent;
using supabase::AuthError;
using supabase::HttpRequest;
using supabase::HttpResponse;
using vctest::FakeHttpTransport;

// Takes what is queued now and does not wait, so the tests rely on the client publishing its
// events before the call that caused them returns.
std::vector<AuthChangeEvent> drain(supabase::AuthStateChangeStream& stream) {
    std::vector<AuthChangeEvent> events;
    while (auto change = stream.tryNext()) events.push_back(change->event);
    return events;
}

TEST(AuthClientTest, AnonymousSignInSendsMetadataAndCaptchaAndStoresTheSession) {
    FakeBackend backend;
    // Subscribed before the sign-in, so the stream holds initialSession first and signedIn after
    // it.
    auto events = backend.auth().authStateChanges();
    backend.transport->respond("POST", "/auth/v1/signup", 200, sessionJson("access-1", "refresh-1", kNow + 3600));

    auto session = backend.auth().signInAnonymously(nlohmann::json{{"device_id", "abc"}}, "captcha-1");

    auto sent = backend.transport->requestsTo("POST", "/auth/v1/signup");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body),
              (nlohmann::json{{"data", {{"device_id", "abc"}}}, {"gotrue_meta_security", {{"captcha_token", "captcha-1"}}}}));
    EXPECT_EQ(sent[0].url, "http://127.0.0.1:54321/auth/v1/signup");
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "apikey"), kKey);
    // With no session yet, the API key also serves as the bearer token.
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "X-Supabase-Api-Version"), "2024-01-01");
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Content-Type"), "application/json");

    EXPECT_EQ(session.accessToken, "access-1");
    EXPECT_TRUE(session.user.isAnonymous);
    EXPECT_EQ(session.expiresAt, kNow + 3600);
    ASSERT_TRUE(backend.auth().currentSession());
    EXPECT_EQ(backend.auth().currentSession()->refreshToken, "refresh-1");
    EXPECT_EQ(backend.auth().currentUser()->id, session.user.id);
    EXPECT_EQ(drain(*events), (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn}));
}

TEST(AuthClientTest, AnonymousSignInWithoutArgumentsSendsEmptyObjects) {
    FakeBackend backend;
    backend.signIn();
    auto sent = backend.transport->requestsTo("POST", "/auth/v1/signup");
    // Arguments left out are sent as empty objects, not as nulls or absent keys.
    EXPECT_EQ(nlohmann::json::parse(sent.at(0).body),
              (nlohmann::json{{"data", nlohmann::json::object()}, {"gotrue_meta_security", nlohmann::json::object()}}));
}

TEST(AuthClientTest, SessionWithoutExpiresAtTakesItFromTheClock) {
    FakeBackend backend;
    auto body = sessionJson("a", "r", 0);
    // Without expires_at the client adds expires_in to its clock. The 0 passed above is erased
    // here, and the expected kNow + 3600 comes from an expires_in of 3600.
    body.erase("expires_at");
    backend.transport->respond("POST", "/auth/v1/signup", 200, body);
    EXPECT_EQ(backend.auth().signInAnonymously().expiresAt, kNow + 3600);
}

TEST(AuthClientTest, MalformedSuccessBodyIsADecodingError) {
    FakeBackend backend;
    // A 200 status is not enough: the body lacks the other session fields, so the call throws and
    // no partial session is kept.
    backend.transport->respond("POST", "/auth/v1/signup", 200, {{"access_token", "a"}});
    EXPECT_THROW(backend.auth().signInAnonymously(), supabase::DecodingError);
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(AuthClientTest, ExpiriesBeyondSixtyFourBitsAreDecodingErrors) {
    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value;
        // Removes expires_at so that the expiry has to be worked out from expires_in.
        bool dropExpiresAt;
    };
    // The values fail for different reasons. 1e300 fits no 64-bit integer, and INT64_MAX fits
    // until the current time is added to it. 2^64-1 and 1e19 lie above INT64_MAX, which is about
    // 9.22e18. The fraction is refused even though a valid expires_at is present, so expires_in is
    // checked whether or not it is needed.
    const std::vector<Case> cases = {
        {"expires_in 1e300", "expires_in", 1e300, true},
        {"expires_in -1e300", "expires_in", -1e300, true},
        {"expires_in with a fraction", "expires_in", 3600.5, false},
        {"expires_in INT64_MAX past now", "expires_in", std::numeric_limits<std::int64_t>::max(), true},
        {"expires_at 2^64-1", "expires_at", std::numeric_limits<std::uint64_t>::max(), false},
        {"expires_at 1e19", "expires_at", 1e19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        auto body = sessionJson("a", "r", kNow + 3600);
        body[c.key] = c.value;
        if (c.dropExpiresAt) body.erase("expires_at");
        backend.transport->respond("POST", "/auth/v1/signup", 200, body);
        EXPECT_THROW(backend.auth().signInAnonymously(), supabase::DecodingError);
        EXPECT_FALSE(backend.auth().currentSession());
    }
    FakeBackend backend;
    // The exp claim inside a token has the same limits: 9223372036854775808.0 is 2^63, one more
    // than the largest signed 64-bit value. The token is decoded before anything is sent, hence
    // the empty request list.
    for (const char* exp : {"1e300", "-1e300", "9223372036854775808.0"}) {
        SCOPED_TRACE(exp);
        auto token = makeJwt(nlohmann::json::parse(std::string(R"({"exp":)") + exp + "}"));
        EXPECT_THROW(backend.auth().setSession(token, "r"), supabase::DecodingError);
    }
    EXPECT_TRUE(backend.transport->requests().empty());
}

TEST(AuthClientTest, SessionsAtTheEndsOfTimeAreExpiredOrNot) {
    supabase::Session session;
    // The extremes guard the arithmetic: taking 30 from the smallest value, or subtracting a
    // negative time from the largest, would overflow if done directly.
    session.expiresAt = std::numeric_limits<std::int64_t>::min();
    EXPECT_TRUE(session.isExpired(kNow, 30));
    session.expiresAt = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(session.isExpired(kNow, 30));
    EXPECT_FALSE(session.isExpired(-kNow, 30));
    // The margin is inclusive. At kNow the limit is kNow + 30, which equals the expiry, so the
    // session counts as expired; one second earlier the limit is kNow + 29 and it does not.
    session.expiresAt = kNow + 30;
    EXPECT_TRUE(session.isExpired(kNow, 30));
    EXPECT_FALSE(session.isExpired(kNow - 1, 30));
}

TEST(AuthClientTest, SetSessionWithALiveTokenFetchesTheUser) {
    FakeBackend backend;
    auto events = backend.auth().authStateChanges();
    // With 120 s left the token is well outside the 30 s margin, so it is used as it is and only
    // the user has to be fetched.
    std::string access = makeJwt({{"sub", "u"}, {"exp", kNow + 120}});
    backend.transport->respond("GET", "/auth/v1/user", 200, userJson());

    auto session = backend.auth().setSession(access, "refresh-9");

    auto sent = backend.transport->requestsTo("GET", "/auth/v1/user");
    ASSERT_EQ(sent.size(), 1u);
    // The request is authorized with the token being set, since no session is stored yet.
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Authorization"), "Bearer " + access);
    EXPECT_EQ(session.expiresAt, kNow + 120);
    // Worked out from the token, as no server reply gives it: exp minus the clock, (kNow + 120) -
    // kNow.
    EXPECT_EQ(session.expiresIn, 120);
    EXPECT_EQ(session.refreshToken, "refresh-9");
    EXPECT_EQ(drain(*events), (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn}));
}

TEST(AuthClientTest, SetSessionWithAnExpiredTokenRefreshesFirst) {
    FakeBackend backend;
    auto events = backend.auth().authStateChanges();
    // An exp equal to the current time already counts as expired.
    std::string expired = makeJwt({{"sub", "u"}, {"exp", kNow}});
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 3600));

    auto session = backend.auth().setSession(expired, "refresh-1");

    EXPECT_EQ(session.accessToken, "access-2");
    // The refresh reply carries the user, so no separate fetch follows.
    EXPECT_TRUE(backend.transport->requestsTo("GET", "/auth/v1/user").empty());
    auto refresh = backend.transport->requestsTo("POST", "/auth/v1/token").at(0);
    EXPECT_EQ(refresh.url, "http://127.0.0.1:54321/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(nlohmann::json::parse(refresh.body), (nlohmann::json{{"refresh_token", "refresh-1"}}));
    // Both steps are announced: the refresh first, then the sign-in that setSession() stands for.
    EXPECT_EQ(drain(*events), (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::tokenRefreshed,
                                           AuthChangeEvent::signedIn}));
}

TEST(AuthClientTest, SetSessionRefusesBadTokensBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::string access;
        std::string refresh;
        AuthError::Kind kind;
    };
    // Each case leaves one thing wrong. The empty refresh token comes with a well-formed live
    // access token, so it alone can be the cause, and the asterisk in a.b*c.d is outside the
    // base64url alphabet. A missing exp and one that is not a number give the same kind.
    const std::vector<Case> cases = {
        {"empty access token", "", "r", AuthError::Kind::sessionMissing},
        {"empty refresh token", makeJwt({{"exp", kNow + 60}}), "", AuthError::Kind::sessionMissing},
        {"two parts", "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9", "r", AuthError::Kind::malformedJWT},
        {"payload not json", "eyJhbGciOiJIUzI1NiJ9.bm90LWpzb24.c2ln", "r", AuthError::Kind::malformedJWT},
        {"payload not base64url", "a.b*c.d", "r", AuthError::Kind::malformedJWT},
        {"no exp", makeJwt({{"sub", "u"}}), "r", AuthError::Kind::missingExpClaim},
        {"exp not a number", makeJwt({{"exp", "soon"}}), "r", AuthError::Kind::missingExpClaim},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        EXPECT_EQ(authErrorOf([&] { backend.auth().setSession(c.access, c.refresh); }).kind(), c.kind);
        EXPECT_TRUE(backend.transport->requests().empty());
    }
}

TEST(AuthClientTest, SetSessionWithAGoneSessionReportsSessionMissingAndKeepsTheOldOne) {
    FakeBackend backend;
    backend.signIn();
    // The server refuses the token being set, not the one already stored, so the error must leave
    // the stored session in place.
    backend.transport->respond("GET", "/auth/v1/user", 403,
                               {{"code", "session_not_found"}, {"message", "Session does not exist"}},
                               {{"X-Supabase-Api-Version", "2024-01-01"}});
    auto error = authErrorOf([&] { backend.auth().setSession(makeJwt({{"exp", kNow + 60}}), "r"); });
    EXPECT_EQ(error.kind(), AuthError::Kind::sessionMissing);
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-1");
}

TEST(AuthClientTest, RefreshRotatesTheCurrentSession) {
    FakeBackend backend;
    backend.signIn();
    auto events = backend.auth().authStateChanges();
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 3600));

    auto refreshed = backend.auth().refreshSession();

    EXPECT_EQ(refreshed.refreshToken, "refresh-2");
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-2");
    // Called without an argument, refreshSession() sends the stored refresh token.
    EXPECT_EQ(nlohmann::json::parse(backend.transport->requestsTo("POST", "/auth/v1/token").at(0).body)["refresh_token"],
              "refresh-1");
    EXPECT_EQ(drain(*events), (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::tokenRefreshed}));
}

TEST(AuthClientTest, RefreshWithoutAnyTokenIsSessionMissing) {
    FakeBackend backend;
    EXPECT_EQ(authErrorOf([&] { backend.auth().refreshSession(); }).kind(), AuthError::Kind::sessionMissing);
    // An empty string is treated like having no token, and it is refused before any request.
    EXPECT_EQ(authErrorOf([&] { backend.auth().refreshSession(""); }).kind(), AuthError::Kind::sessionMissing);
    EXPECT_TRUE(backend.transport->requests().empty());
}

TEST(AuthClientTest, RefusalsThatEndTheSessionSignOutAndKeepTheirCode) {
    struct Case {
        std::string code;
        int status;
        // Whether the refusal means the session can't be renewed. The rate limit and the conflict
        // may pass, so those two keep it.
        bool endsSession;
    };
    const std::vector<Case> cases = {
        {"refresh_token_already_used", 400, true}, {"refresh_token_not_found", 400, true},
        {"session_expired", 400, true},             {"session_not_found", 400, true},
        {"over_request_rate_limit", 429, false},    {"conflict", 409, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FakeBackend backend;
        backend.signIn();
        // Too little left for the session to stand in for a failed refresh.
        *backend.clock = kNow + 3590;
        auto events = backend.auth().authStateChanges();
        backend.transport->respond("POST", "/auth/v1/token", c.status, {{"code", c.code}, {"message", "refused"}},
                                   {{"X-Supabase-Api-Version", "2024-01-01"}});
        auto error = authErrorOf([&] { backend.auth().refreshSession(); });
        // This code is turned into a kind of its own; the others stay api errors that carry the
        // server's code and status.
        if (c.code == "session_not_found") {
            EXPECT_EQ(error.kind(), AuthError::Kind::sessionMissing);
        } else {
            EXPECT_EQ(error.kind(), AuthError::Kind::api);
            EXPECT_EQ(error.errorCode(), c.code);
            EXPECT_EQ(error.statusCode(), c.status);
        }
        EXPECT_EQ(backend.auth().currentSession().has_value(), !c.endsSession);
        // When the session is kept, no event follows the initial one, so listeners are not told of
        // a failed refresh.
        auto expected = c.endsSession ? std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedOut}
                                      : std::vector{AuthChangeEvent::initialSession};
        EXPECT_EQ(drain(*events), expected);
    }
}

TEST(AuthClientTest, RefusedRefreshOfAnotherTokenLeavesTheCurrentSessionAlone) {
    FakeBackend backend;
    backend.signIn();
    backend.transport->respond("POST", "/auth/v1/token", 400, {{"code", "refresh_token_not_found"}, {"message", "x"}});
    // The refused token is not refresh-1, so the refusal says nothing about the stored session.
    // The same code ends the session in the test above, where the stored token was sent.
    EXPECT_THROW(backend.auth().refreshSession("some-other-token"), AuthError);
    EXPECT_TRUE(backend.auth().currentSession());
}

TEST(AuthClientTest, SessionRefreshesOnlyWhenWithinThirtySecondsOfExpiry) {
    FakeBackend backend;
    backend.signIn();
    // Scripted up front but not to be used by the first call: with 31 s left the session is
    // returned as it is, and with 30 s left it is refreshed. The count of one request at the end
    // confirms it.
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 7200));

    *backend.clock = kNow + 3600 - 31;
    EXPECT_EQ(backend.auth().session().accessToken, "access-1");
    *backend.clock = kNow + 3600 - 30;
    EXPECT_EQ(backend.auth().session().accessToken, "access-2");
    EXPECT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
}

TEST(AuthClientTest, SessionWithoutOneIsSessionMissing) {
    FakeBackend backend;
    EXPECT_EQ(authErrorOf([&] { backend.auth().session(); }).kind(), AuthError::Kind::sessionMissing);
}

TEST(AuthClientTest, RefreshOfTheTokenJustRotatedAnswersTheCurrentSessionWithoutARequest) {
    FakeBackend backend;
    backend.signIn();
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 3600));
    backend.auth().refreshSession("refresh-1");
    // refresh-1 is spent by now. The client has to recognize it as the token it just replaced and
    // answer with the session that holds refresh-2, because sending it again could be refused as
    // already used.
    auto again = backend.auth().refreshSession("refresh-1");
    EXPECT_EQ(again.refreshToken, "refresh-2");
    EXPECT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
}

TEST(AuthClientTest, SignOutClearsLocallyFirstAndIgnoresAGoneServerSession) {
    // 401, 403 and 404 are taken to mean that the server session is gone already, so signOut()
    // returns normally for them just as for 204.
    for (int status : {204, 401, 403, 404}) {
        SCOPED_TRACE(status);
        FakeBackend backend;
        backend.signIn();
        auto events = backend.auth().authStateChanges();
        backend.transport->on("POST", "/auth/v1/logout", [status](const HttpRequest&) {
            return status == 204 ? HttpResponse{204, {}, ""} : FakeHttpTransport::json(status, {{"code", "bad_jwt"}, {"message", "x"}});
        });
        backend.auth().signOut();
        auto sent = backend.transport->requestsTo("POST", "/auth/v1/logout").at(0);
        EXPECT_EQ(sent.url, "http://127.0.0.1:54321/auth/v1/logout?scope=global");
        // The logout request needs the token of the session that is being ended, so clearing the
        // local session must not lose it.
        EXPECT_EQ(supabase::headerValue(sent.headers, "Authorization"), "Bearer access-1");
        EXPECT_FALSE(backend.auth().currentSession());
        EXPECT_EQ(drain(*events), (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedOut}));
    }
}

TEST(AuthClientTest, SignOutOfOtherSessionsKeepsThisOne) {
    FakeBackend backend;
    backend.signIn();
    backend.transport->on("POST", "/auth/v1/logout", [](const HttpRequest&) { return HttpResponse{204, {}, ""}; });
    // The others scope ends sessions elsewhere, so this client stays signed in.
    backend.auth().signOut(supabase::SignOutScope::others);
    EXPECT_TRUE(backend.auth().currentSession());
    EXPECT_NE(backend.transport->requests().back().url.find("scope=others"), std::string::npos);
}

TEST(AuthClientTest, SignOutOfflineStillEndsTheLocalSessionAndReportsTheFailure) {
    FakeBackend backend;
    backend.signIn();
    // No reply arrives at all, unlike the refusals above. The local session still has to end, and
    // the caller gets the exception to learn that the server was not told.
    backend.transport->on("POST", "/auth/v1/logout", [](const HttpRequest&) -> HttpResponse {
        throw supabase::TransportError(supabase::TransportError::Kind::cannotConnect, "refused");
    });
    EXPECT_THROW(backend.auth().signOut(), supabase::TransportError);
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(AuthClientTest, SignOutWithoutASessionSendsNothing) {
    FakeBackend backend;
    // With nothing to end, the call returns without an error or a request.
    backend.auth().signOut();
    EXPECT_TRUE(backend.transport->requests().empty());
}

TEST(AuthClientTest, ASignOutDuringARefreshWins) {
    FakeBackend backend;
    backend.signIn();
    // The handler signs out while the refresh is still waiting for its reply, so the client must
    // not hold a lock across the request that signOut() also needs. The reply then brings access-2
    // for a session that no longer exists, and it has to be dropped, not stored.
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest&) {
        backend.transport->on("POST", "/auth/v1/logout", [](const HttpRequest&) { return HttpResponse{204, {}, ""}; });
        backend.auth().signOut();
        return FakeHttpTransport::json(200, sessionJson("access-2", "refresh-2", kNow + 3600));
    });
    EXPECT_EQ(authErrorOf([&] { backend.auth().refreshSession(); }).kind(), AuthError::Kind::sessionMissing);
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(AuthClientTest, EveryStreamStartsWithTheSessionHeldWhenItSubscribed) {
    FakeBackend backend;
    auto before = backend.auth().authStateChanges();
    backend.signIn();
    auto after = backend.auth().authStateChanges();

    // Subscribed after the sign-in, so the first event already carries the session and no signedIn
    // follows it.
    auto first = after->tryNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->event, AuthChangeEvent::initialSession);
    ASSERT_TRUE(first->session);
    EXPECT_EQ(first->session->accessToken, "access-1");
    EXPECT_FALSE(after->tryNext());

    // The session is fixed when the stream is opened, not when it is read: this one is still empty
    // although the client has signed in since.
    auto initial = before->tryNext();
    EXPECT_FALSE(initial->session);
    EXPECT_EQ(before->tryNext()->event, AuthChangeEvent::signedIn);
}

TEST(AuthClientTest, EventNamesFollowTheEventListOrder) {
    const std::vector<std::pair<AuthChangeEvent, std::string>> names = {
        {AuthChangeEvent::initialSession, "INITIAL_SESSION"}, {AuthChangeEvent::passwordRecovery, "PASSWORD_RECOVERY"},
        {AuthChangeEvent::signedIn, "SIGNED_IN"},             {AuthChangeEvent::signedOut, "SIGNED_OUT"},
        {AuthChangeEvent::tokenRefreshed, "TOKEN_REFRESHED"}, {AuthChangeEvent::userUpdated, "USER_UPDATED"},
        {AuthChangeEvent::userDeleted, "USER_DELETED"},       {AuthChangeEvent::mfaChallengeVerified, "MFA_CHALLENGE_VERIFIED"},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        // The table follows the declaration order, so moving or inserting an enumerator shows up
        // here as well as a wrong name.
        EXPECT_EQ(static_cast<size_t>(names[i].first), i);
        EXPECT_EQ(supabase::eventRawValue(names[i].first), names[i].second);
    }
    // eventName() gives the enumerator's own spelling, unlike the upper-case raw value.
    EXPECT_EQ(supabase::eventName(AuthChangeEvent::tokenRefreshed), "tokenRefreshed");
}

TEST(AuthClientTest, StreamsEndWhenTheClientGoes) {
    auto backend = std::make_unique<FakeBackend>();
    auto stream = backend->auth().authStateChanges();
    // Destroys the client while the test still holds the stream. What was queued is delivered
    // first; after that next() has to return empty and not block, since no further event can come.
    backend.reset();
    ASSERT_TRUE(stream->next());  // the initial session is still delivered
    EXPECT_FALSE(stream->next());
    EXPECT_TRUE(stream->isFinished());
}

}  // namespace
