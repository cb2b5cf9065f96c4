// The client against the in-process devbackend over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "AuthenticationServices/WebAuthenticationSession.hpp"
#include "ClientTestSupport.hpp"
#include "Supabase/CurlHttpTransport.hpp"
#include "Supabase/Jwt.hpp"
#include "Supabase/PostgrestError.hpp"
#include "support/DevBackend.hpp"

namespace {

using supabase::AuthChangeEvent;
using supabase::AuthError;
using supabase::Provider;
using supabasetest::CapturingLogger;

// The part before "://" is the same text that follow() passes as its callback scheme, so the two
// have to change together.
constexpr const char* kCallback = "co.velora.user-management://login-callback/";

// GoogleTest builds a new fixture for each test, so backend, log and collected secrets start fresh
// every time. Clients are locals of the test body and are therefore already destroyed when
// TearDown() scans the log, which means that lines written during their destruction are scanned
// too.
class SupabaseIntegrationTest : public ::testing::Test {
protected:
    vctest::DevBackend backend;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    // Shared by every client of a test. The upload test also sends a request through it directly,
    // without a client in between.
    std::shared_ptr<supabase::CurlHttpTransport> transport = std::make_shared<supabase::CurlHttpTransport>();
    // Filled by remember(), and by hand where a test obtains another kind of token. TearDown() can
    // only look for values that were put in here, so a new test should pass each session it
    // receives through remember().
    std::vector<std::string> secrets;
    std::vector<std::string> errorTexts;

    // Each call gives an independent client with its own session against the same backend, which
    // is how tests play two parties. An empty `now` is handed on as an empty function; a test that
    // needs time to stand still passes its own clock, in whole seconds since the epoch.
    std::unique_ptr<supabase::SupabaseClient> makeClient(std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                                         std::function<std::int64_t()> now = {}) {
        supabase::SupabaseClientOptions options;
        options.auth.now = std::move(now);
        options.global.transport = transport;
        options.global.logger = logger;
        options.global.requestTimeout = timeout;
        return std::make_unique<supabase::SupabaseClient>(backend.url(), backend.anonKey(), options);
    }

    // Returns the very reference it was given, so that a call can be wrapped in place. Callers
    // store the result with `auto`, which copies it; binding it to a reference would dangle,
    // because the session passed in is usually a temporary that dies at the end of the statement.
    const supabase::Session& remember(const supabase::Session& session) {
        secrets.push_back(session.accessToken);
        secrets.push_back(session.refreshToken);
        return session;
    }

    // Runs `call`, expecting it to throw E; keeps the error's texts for the scan.
    template <typename E, typename Call>
    E failure(Call&& call) {
        // Only E, or a type derived from it, is caught. Any other exception passes through and
        // fails the test with its own message, so the template argument is itself part of what is
        // checked.
        try {
            call();
        } catch (const E& error) {
            errorTexts.push_back(error.description());
            errorTexts.push_back(error.localizedDescription());
            return error;
        }
        // Reached only when the call returned normally. There is no E to return then, so after
        // recording the failure the helper throws, which also ends the test before it inspects an
        // error that never came.
        ADD_FAILURE() << "expected an error";
        throw std::logic_error("no error");
    }

    // Plays the browser's part: opens the URL, follows the redirects and returns the callback URL
    // that ends them. The completion handler captures the promise by reference, which holds
    // because get() blocks here until the handler has delivered. An error passed to the handler is
    // rethrown to the caller by get().
    std::string follow(const std::string& url) {
        std::promise<std::string> callback;
        authservices::WebAuthenticationSession web(
            url, "co.velora.user-management", [&](std::optional<std::string> received, std::exception_ptr error) {
                if (received) {
                    callback.set_value(*received);
                } else {
                    callback.set_exception(error);
                }
            });
        EXPECT_TRUE(web.start());
        return callback.get_future().get();
    }

    // Counts over the whole test and over all its clients, with method and path compared exactly.
    // An anonymous sign-in does not count towards "/auth/v1/token": tests that sign in and then
    // refresh once expect 1.
    int requestsTo(const std::string& method, const std::string& path) {
        int count = 0;
        for (const auto& record : backend.requestLog()) {
            if (record["method"] == method && record["path"] == path) ++count;
        }
        return count;
    }

    // Every error text and log line of the test, checked for secrets.
    void TearDown() override {
        // GoogleTest runs TearDown() after a failed ASSERT as well, so the scan also covers tests
        // that stopped early.
        std::vector<std::string> texts = errorTexts;
        auto lines = logger->lines();
        texts.insert(texts.end(), lines.begin(), lines.end());
        std::vector<std::string> all = secrets;
        // The backend's own keys are added for every test. "Bearer " is no secret itself, but
        // finding it would show that an authorization header was written out, even one whose token
        // nobody remembered.
        all.insert(all.end(), {backend.anonKey(), backend.adminKey(), backend.jwtSecret(), "Bearer "});
        for (const auto& text : texts) {
            for (const auto& secret : all) {
                // find() reports an empty string at position 0 of any text, so a session with an
                // empty token would otherwise fail every line.
                if (!secret.empty()) {
                    EXPECT_EQ(text.find(secret), std::string::npos) << "secret in: " << text;
                }
            }
        }
    }
};

// Compares three views of one sign-in: the session the client returns, the claims inside its
// access token, and the user record the backend keeps.
TEST_F(SupabaseIntegrationTest, AnonymousSignInStoresTheMetadataAndAnAnonymousToken) {
    auto client = makeClient();
    nlohmann::json metadata = {{"device_id", "5f0c1c1e-0000-4000-8000-000000000001"}, {"platform", "linux"}, {"device_language", "en"}};

    auto session = remember(client->auth().signInAnonymously(metadata));

    EXPECT_TRUE(session.user.isAnonymous);
    EXPECT_EQ(session.user.userMetadata, metadata);
    auto claims = supabase::jwt::decodePayload(session.accessToken);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["is_anonymous"], true);
    EXPECT_EQ((*claims)["sub"], session.user.id);
    EXPECT_EQ(session.expiresAt, (*claims)["exp"].get<std::int64_t>());
    // Without this flag a user missing from the backend would pass unnoticed, as the comparison
    // inside the loop would simply never run.
    bool stored = false;
    for (const auto& user : backend.users()) {
        if (user["id"] == session.user.id) {
            stored = true;
            EXPECT_EQ(user["user_metadata"], metadata);
        }
    }
    EXPECT_TRUE(stored);
}

// Two refreshes give the chain first, second, third. Replaying the first token is then a replay
// from two rotations back, and the backend has to refuse it by name instead of issuing another
// session.
TEST_F(SupabaseIntegrationTest, RefreshRotatesAndAnOlderTokenIsRefusedAsAlreadyUsed) {
    auto client = makeClient();
    auto first = remember(client->auth().signInAnonymously());
    auto second = remember(client->auth().refreshSession());
    auto third = remember(client->auth().refreshSession());
    EXPECT_NE(second.refreshToken, first.refreshToken);
    EXPECT_NE(third.refreshToken, second.refreshToken);
    EXPECT_EQ(third.user.id, first.user.id);

    // Another client, so that this one's memory of its own rotation plays no part.
    auto other = makeClient();
    auto error = failure<AuthError>([&] { other->auth().refreshSession(first.refreshToken); });
    EXPECT_EQ(error.kind(), AuthError::Kind::api);
    EXPECT_EQ(error.errorCode(), "refresh_token_already_used");
    EXPECT_EQ(error.statusCode(), 400);
}

TEST_F(SupabaseIntegrationTest, ARateLimitedRefreshIsAnApiError429) {
    auto client = makeClient();
    // Too little left for the session to stand in for the refused refresh.
    backend.setAccessTokenLifetime(20);
    remember(client->auth().signInAnonymously());
    // The last argument limits the fault to one request. Where it is left out, as in the dropped
    // connection test, the fault stays until clearFaults().
    backend.injectFault(vctest::DevBackend::Fault::rateLimit("POST", "/auth/v1/token", 1));
    auto error = failure<AuthError>([&] { client->auth().refreshSession(); });
    EXPECT_EQ(error.kind(), AuthError::Kind::api);
    EXPECT_EQ(error.statusCode(), 429);
    EXPECT_EQ(error.errorCode(), "over_request_rate_limit");
    // A refused refresh must not sign the user out: the session is still there after the 429.
    EXPECT_TRUE(client->auth().currentSession());
}

TEST_F(SupabaseIntegrationTest, OAuthSignInCompletesThroughTheRedirectFollowingSession) {
    auto client = makeClient();
    // Decides who the provider will say has signed in, so it has to come before the sign-in
    // starts. signInWithOAuth() then makes the whole trip in one call, whereas the linking tests
    // take the URL, follow it and hand back the callback themselves.
    backend.setNextProviderIdentity("google", "google-subject-1", "person@example.test");
    auto session = remember(client->auth().signInWithOAuth(Provider::google, std::string(kCallback)));
    EXPECT_FALSE(session.user.isAnonymous);
    // Fatal, since element 0 is read next.
    ASSERT_EQ(session.user.identities.size(), 1u);
    EXPECT_EQ(session.user.identities[0].provider, "google");
    EXPECT_EQ(client->auth().currentSession()->user.id, session.user.id);
}

TEST_F(SupabaseIntegrationTest, LinkingAnIdentityKeepsTheUserAndEndsItsAnonymity) {
    auto client = makeClient();
    auto anonymous = remember(client->auth().signInAnonymously());
    backend.setNextProviderIdentity("apple", "apple-subject-1", "linked@example.test");

    auto link = client->auth().getLinkIdentityURL(Provider::apple, std::string(kCallback));
    // The callback URL goes back to the same client that made the link URL. In a PKCE flow the
    // code can only be exchanged together with the verifier created at the start, so another
    // client could not finish this.
    auto linked = remember(client->auth().session(follow(link.url)));
    // The end of anonymity is checked on a token issued after the link, both in the user and in
    // the `is_anonymous` claim, while the unchanged user id is checked on the linked session
    // itself.
    auto refreshed = remember(client->auth().refreshSession());

    EXPECT_EQ(linked.user.id, anonymous.user.id);
    EXPECT_FALSE(refreshed.user.isAnonymous);
    EXPECT_EQ((*supabase::jwt::decodePayload(refreshed.accessToken))["is_anonymous"], false);
}

// The first client claims the Google identity, then a second, anonymous one tries to link the same
// subject. The redirect itself succeeds and follow() returns a URL as usual; the refusal travels
// inside that URL and becomes an exception only when session() reads it.
TEST_F(SupabaseIntegrationTest, AnAlreadyLinkedIdentityArrivesAsThePkceError) {
    auto owner = makeClient();
    backend.setNextProviderIdentity("google", "google-subject-2", "owner@example.test");
    remember(owner->auth().signInWithOAuth(Provider::google, std::string(kCallback)));

    auto client = makeClient();
    auto anonymous = remember(client->auth().signInAnonymously());
    backend.setNextProviderIdentity("google", "google-subject-2", "owner@example.test");
    auto link = client->auth().getLinkIdentityURL(Provider::google, std::string(kCallback));
    auto callback = follow(link.url);

    auto error = failure<AuthError>([&] { client->auth().session(callback); });
    EXPECT_EQ(error.kind(), AuthError::Kind::pkceGrantCodeExchange);
    EXPECT_EQ(error.errorCode(), "identity_already_exists");
    EXPECT_EQ(error.error(), "server_error");
    // The failed link leaves the anonymous session in place, with the same user.
    EXPECT_EQ(client->auth().currentSession()->user.id, anonymous.user.id);
}

TEST_F(SupabaseIntegrationTest, ARestReadWithProfileAndRangeReturnsExactlyThatPage) {
    auto rows = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) rows.push_back({{"id", "row-" + std::to_string(i)}, {"rank", i}});
    backend.seedRows("vel_user_core", "themes", rows);
    // A table of the same name in another schema. If the profile were ignored, the read would go
    // to this single row and could not produce the three expected ids.
    backend.seedRows("public", "themes", nlohmann::json::array({{{"id", "public-row"}, {"rank", 4}}}));
    auto client = makeClient();
    remember(client->auth().signInAnonymously());

    // range() includes both ends: with ranks 0 to 9, offsets 3 to 5 are three rows, row-3 to
    // row-5. The explicit order makes the page definite, since a range over unordered rows
    // promises nothing about which ones it holds.
    auto page = client->schema("vel_user_core").from("themes").select().order("rank").range(3, 5).execute();

    ASSERT_TRUE(page.value.is_array());
    std::vector<std::string> ids;
    for (const auto& row : page.value) ids.push_back(row["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"row-3", "row-4", "row-5"}));
}

TEST_F(SupabaseIntegrationTest, TheDeviceUpsertProcedureStoresItsPayload) {
    auto client = makeClient();
    auto session = remember(client->auth().signInAnonymously());
    nlohmann::json payload = {{"installation", {{"id", "inst-1"}, {"app_version", "1.2.3"}}},
                              {"device", {{"id", "dev-1"}, {"model", "x86_64"}}}};

    auto result = client->rpc("handle_device_installations_upsertion", {{"payload", payload}}).execute();

    // 204 means that no body comes back, so the effect is checked by reading the backend's tables
    // directly.
    EXPECT_EQ(result.status, 204);
    auto installations = backend.rows("vel_user_core", "installation");
    ASSERT_EQ(installations.size(), 1u);
    EXPECT_EQ(installations[0]["id"], "inst-1");
    EXPECT_EQ(installations[0]["app_version"], "1.2.3");
    // The payload has no user id; the stored one has to come from the session the call was made
    // with.
    EXPECT_EQ(installations[0]["user_id"], session.user.id);
    EXPECT_EQ(backend.rows("vel_user_core", "device").size(), 1u);
}

TEST_F(SupabaseIntegrationTest, AnUploadedObjectComesBackThroughItsSignedURL) {
    auto client = makeClient();
    auto session = remember(client->auth().signInAnonymously());
    std::vector<std::uint8_t> bytes(3000);
    // Since 7 is odd, i * 7 modulo 256 takes every byte value once in each run of 256: 0, 7, 14,
    // and at i = 37 it is 259, stored as 3. Zero bytes and bytes above 127 are thus included,
    // which would reveal any handling of the body as text.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    supabase::FileOptions options;
    options.contentType = "image/png";
    options.upsert = true;
    const std::string path = session.user.id + "/avatar";

    auto uploaded = client->storage().from("user-storage").upload(path, bytes, options);
    auto url = client->storage().from("user-storage").createSignedURL(path, 60);
    // The token in a signed URL grants access by itself, so it joins the secrets. The 6 skips
    // "token=", and everything after it to the end of the URL is taken.
    secrets.push_back(url.substr(url.find("token=") + 6));

    EXPECT_EQ(uploaded.fullPath, "user-storage/" + path);
    supabase::HttpRequest get;
    get.url = url;
    // Sent without any header from the client, so the URL alone has to be enough to read the
    // object.
    auto fetched = transport->send(get);
    EXPECT_EQ(fetched.status, 200);
    // Building the string from iterators keeps the zero bytes; building it from a pointer would
    // stop at the first one, which here is byte 0.
    EXPECT_EQ(fetched.body, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(fetched.header("Content-Type"), "image/png");
}

TEST_F(SupabaseIntegrationTest, AuthEventsArriveInOrder) {
    auto client = makeClient();
    // Subscribed before the sign-in, so the stream opens with `initialSession` although there is
    // no session yet. tryNext() is used for reading, so the test also relies on all four events
    // being queued by the time signOut() returns.
    auto stream = client->auth().authStateChanges();
    remember(client->auth().signInAnonymously());
    remember(client->auth().refreshSession());
    client->auth().signOut();
    std::vector<AuthChangeEvent> seen;
    while (auto change = stream->tryNext()) seen.push_back(change->event);
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn,
                                 AuthChangeEvent::tokenRefreshed, AuthChangeEvent::signedOut}));
}

TEST_F(SupabaseIntegrationTest, TwoConcurrentRefreshesOfOneTokenMakeOneRequest) {
    auto client = makeClient();
    auto session = remember(client->auth().signInAnonymously());
    // Holds the refresh long enough for the second caller to arrive while it is out.
    backend.injectFault(vctest::DevBackend::Fault::delay("POST", "/auth/v1/token", 300, 1));
    // `std::launch::async` gives each call its own thread. With the default policy a call may be
    // deferred until get(), and the two refreshes would then run one after the other instead of
    // overlapping.
    auto first = std::async(std::launch::async, [&] { return client->auth().refreshSession(session.refreshToken); });
    auto second = std::async(std::launch::async, [&] { return client->auth().refreshSession(session.refreshToken); });
    auto a = remember(first.get());
    auto b = remember(second.get());
    // Both callers receive the result of the one request, not a rotation each.
    EXPECT_EQ(a.refreshToken, b.refreshToken);
    EXPECT_EQ(requestsTo("POST", "/auth/v1/token"), 1);
}

TEST_F(SupabaseIntegrationTest, WhileRateLimitedRefreshersGetTheValidSessionAndOneRequestIsSent) {
    // The client's clock stands still, so the whole run falls inside the
    // hold-off that the refused refresh starts: on the system clock a busy
    // machine can take the calls past its end.
    const auto startedAt = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    auto client = makeClient(std::chrono::seconds(10), [startedAt] { return static_cast<std::int64_t>(startedAt); });
    auto session = remember(client->auth().signInAnonymously());
    // No count is given, so every refresh that reached the backend would be refused. The single
    // request expected below therefore means that the client stopped asking, not that the fault
    // ran out.
    backend.injectFault(vctest::DevBackend::Fault::rateLimit("POST", "/auth/v1/token"));
    std::atomic<int> handedOut = 0;
    {
        // Leaving this block destroys the vector and so joins all threads, which is why the
        // counter and the request log can be read right after it.
        std::vector<std::jthread> refreshers;
        for (int i = 0; i < 8; ++i) {
            refreshers.emplace_back([&] {
                for (int j = 0; j < 50; ++j) {
                    try {
                        // A refresh that throws only leaves the count short of 8 * 50 = 400. The
                        // exception must not leave the thread function, where it would terminate
                        // the whole program. Reaching 400 means that even the caller whose request
                        // was refused got the still valid session.
                        if (client->auth().refreshSession().accessToken == session.accessToken) ++handedOut;
                    } catch (const std::exception&) {
                    }
                }
            });
        }
    }
    EXPECT_EQ(handedOut, 400);
    EXPECT_EQ(requestsTo("POST", "/auth/v1/token"), 1);
}

TEST_F(SupabaseIntegrationTest, ARefreshStalledPastTheClientTimeoutKeepsTheAccount) {
    auto client = makeClient(std::chrono::milliseconds(200));
    backend.setAccessTokenLifetime(20);
    auto session = remember(client->auth().signInAnonymously());
    auto events = client->auth().authStateChanges();
    // The answer takes 1500 ms while callers wait 200 ms, so three callers in a row give up after
    // about 600 ms, all while the same request is still out.
    backend.injectFault(vctest::DevBackend::Fault::delay("POST", "/auth/v1/token", 1500, 1));
    for (int caller = 0; caller < 3; ++caller) {
        auto error = failure<supabase::TransportError>([&] { client->auth().refreshSession(); });
        EXPECT_EQ(error.kind(), supabase::TransportError::Kind::timedOut);
    }
    // next() waits, unlike tryNext(), so the loop lasts until the stalled refresh has finished in
    // the background. The sign-in events that come first are skipped; a sign-out on the way fails
    // the test.
    while (auto change = events->next()) {
        if (change->event == AuthChangeEvent::tokenRefreshed) break;
        ASSERT_NE(change->event, AuthChangeEvent::signedOut);
    }
    // The account lives on: its rotated token refreshes, its access token is accepted.
    auto rotated = remember(*client->auth().currentSession());
    EXPECT_EQ(rotated.user.id, session.user.id);
    auto next = remember(client->auth().refreshSession());
    EXPECT_NE(next.refreshToken, rotated.refreshToken);
    // One stalled request shared by the three callers, plus the refresh just made. The session()
    // call below stands after this count, so any refresh it might need does not disturb it.
    EXPECT_EQ(requestsTo("POST", "/auth/v1/token"), 2);
    EXPECT_EQ(remember(client->auth().session()).user.id, session.user.id);
}

TEST_F(SupabaseIntegrationTest, ADroppedConnectionAndATimeoutAreErrorsNotHangs) {
    auto client = makeClient(std::chrono::milliseconds(500));
    remember(client->auth().signInAnonymously());
    backend.seedRows("public", "things", nlohmann::json::array({{{"id", "1"}}}));

    // Every attempt is dropped: libcurl itself retries once on a fresh
    // connection when a reused one dies before answering.
    backend.injectFault(vctest::DevBackend::Fault::dropConnection("GET", "/rest/v1/things"));
    auto dropped = failure<supabase::TransportError>([&] { client->from("things").select().execute(); });
    EXPECT_EQ(dropped.kind(), supabase::TransportError::Kind::connectionLost);
    // The drop has no count and would otherwise also hit the following requests.
    backend.clearFaults();

    // Limited to one request, so that the closing read gets its answer and finds the one seeded
    // row.
    backend.injectFault(vctest::DevBackend::Fault::delay("GET", "/rest/v1/things", 3000, 1));
    auto started = std::chrono::steady_clock::now();
    auto slow = failure<supabase::TransportError>([&] { client->from("things").select().execute(); });
    EXPECT_EQ(slow.kind(), supabase::TransportError::Kind::timedOut);
    // The client gives up after 500 ms. Staying below the 3 s delay shows that it did not sit out
    // the late answer and report the timeout afterwards.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // The client is still usable afterwards.
    EXPECT_EQ(client->from("things").select().execute().value.size(), 1u);
}

}  // namespace
