/*
 * Exercises the local backend's admin side over real HTTP: the key check, injected faults, the
 * request log, and seeding and resetting rows. Each test starts its own DevBackend, so users, rows
 * and faults are not shared between tests. State is set through DevBackend's methods or control(),
 * and the effect is then read from what the auth, REST and storage routes answer. Order matters
 * inside a test, because matching requests use up counted faults and the log is checked by
 * position.
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;
using Fault = vctest::DevBackend::Fault;

TEST(DevBackendControl, RefusesCallsWithoutTheAdminKey) {
    DevBackend backend;
    httplib::Client c(backend.url());
    // The anon key is a real key of this backend, but it is sent in its own header and must not
    // open admin routes.
    for (const auto& headers : {httplib::Headers{}, httplib::Headers{{"x-admin-key", "wrong"}},
                                httplib::Headers{{"x-admin-key", ""}}, httplib::Headers{{"apikey", backend.anonKey()}}}) {
        for (auto path : {"/admin/v1/users", "/admin/v1/requests", "/admin/v1/faults"}) {
            auto result = c.Get(path, headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 401) << path;
        }
        // Reset changes state, so it is checked apart from the GET routes: a refused caller must
        // not be able to wipe the backend.
        auto reset = c.Post("/admin/v1/reset", headers, "", "");
        EXPECT_EQ(reset->status, 401);
    }
    EXPECT_EQ(c.Get("/admin/v1/users", {{"x-admin-key", backend.adminKey()}})->status, 200);
}

TEST(DevBackendControl, KeysAreRandomPerInstance) {
    DevBackend a;
    DevBackend b;
    EXPECT_NE(a.anonKey(), b.anonKey());
    EXPECT_NE(a.adminKey(), b.adminKey());
    EXPECT_NE(a.jwtSecret(), b.jwtSecret());
    EXPECT_NE(a.url(), b.url());
    // HS256 calls for a key of at least 256 bits, which is 32 bytes.
    EXPECT_GE(a.jwtSecret().size(), 32u);
}

TEST(DevBackendControl, StatusFaultsAnswerInTheRoutesShapeForTheirCount) {
    DevBackend backend;
    backend.seedRows("public", "notes", json::array());
    auto session = signUp(backend);
    // The last argument is how many requests the fault answers. The four faults cover different
    // routes, so each is used up by its own requests and they can all be set up front.
    backend.injectFault("POST", "/auth/v1/token", 500, "unexpected_failure", 1);
    backend.injectFault(Fault::rateLimit("POST", "/auth/v1/signup", 2));
    backend.injectFault("GET", "/rest/v1/notes", 503, "PGRST001", 1);
    // The path is a prefix and the method a wildcard, so the POST to /storage/v1/object/sign/b/p
    // further down meets this fault.
    backend.injectFault("*", "/storage/v1/object/sign", 404, "NoSuchKey", 1);

    auto failed = refresh(backend, session["refresh_token"]);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(body(failed)["error_code"], "unexpected_failure");
    EXPECT_EQ(refresh(backend, session["refresh_token"])->status, 200) << "count of 1 used up";

    auto c = client(backend);
    // The rate limit has a count of 2, so both passes get 429 and the sign-up after the loop gets
    // 200. With the version header, the body holds just code and message.
    for (int i = 0; i < 2; ++i) {
        auto limited = c.Post("/auth/v1/signup", {{"X-Supabase-Api-Version", "2024-01-01"}}, "{}", "application/json");
        EXPECT_EQ(limited->status, 429);
        EXPECT_EQ(body(limited), json({{"code", "over_request_rate_limit"}, {"message", "Request rate limit reached"}}));
        EXPECT_EQ(limited->get_header_value("x-sb-error-code"), "over_request_rate_limit");
        EXPECT_FALSE(limited->has_header("Retry-After"));
    }
    EXPECT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);

    auto rest = c.Get("/rest/v1/notes");
    EXPECT_EQ(rest->status, 503);
    EXPECT_EQ(body(rest)["code"], "PGRST001");
    EXPECT_TRUE(body(rest).contains("hint"));

    auto storage = c.Post("/storage/v1/object/sign/b/p", "{}", "application/json");
    // Storage errors differ from the other routes: the injected 404 arrives as text in the body's
    // statusCode, while the HTTP status is 400.
    EXPECT_EQ(storage->status, 400);
    EXPECT_EQ(body(storage)["statusCode"], "404");

    // Used-up faults stay in the list. The rate limit at index 1 began with a count of 2 and now
    // shows applied 2 and count 0.
    auto faults = backend.control("GET", "/faults");
    ASSERT_EQ(faults.size(), 4u);
    EXPECT_EQ(faults[1]["applied"], 2);
    EXPECT_EQ(faults[1]["count"], 0);
}

TEST(DevBackendControl, FaultsMatchMethodAndPrefixAndLastUntilCleared) {
    DevBackend backend;
    backend.seedRows("public", "notes", json::array());
    // No count is passed, so the fault does not run out: three posts in a row fail, and the fourth
    // succeeds only because of clearFaults().
    backend.injectFault("POST", "/rest/v1/", 500, "PGRST000");
    auto c = client(backend);
    EXPECT_EQ(c.Get("/rest/v1/notes")->status, 200) << "other method";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Post("/rest/v1/notes", "{}", "application/json")->status, 500);
    backend.clearFaults();
    EXPECT_EQ(c.Post("/rest/v1/notes", "{}", "application/json")->status, 201);

    httplib::Client admin(backend.url());
    httplib::Headers key = {{"x-admin-key", backend.adminKey()}};
    // Refused in turn: an admin route as the target, a missing status, a prefix without its
    // leading slash, a success status, a status given as text, and a body that does not parse.
    for (auto bad : {R"({"path_prefix":"/admin/v1/users","status":500})", R"({"path_prefix":"/x"})",
                     R"({"path_prefix":"x","status":500})", R"({"path_prefix":"/x","status":200})",
                     R"({"path_prefix":"/x","status":"500"})", "not json"}) {
        auto result = admin.Post("/admin/v1/faults", key, bad, "application/json");
        EXPECT_EQ(result->status, 400) << bad;
    }
}

TEST(DevBackendControl, DelayedAndDroppedRequests) {
    DevBackend backend;
    backend.injectFault(Fault::delay("POST", "/auth/v1/signup", 300, 1));
    auto c = client(backend);
    // A steady clock cannot be set back, and only the lower bound of 300 ms is checked, so a slow
    // machine does not fail the test.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    backend.injectFault(Fault::dropConnection("POST", "/auth/v1/signup", 1));
    auto dropped = c.Post("/auth/v1/signup", "{}", "application/json");
    EXPECT_FALSE(dropped);
    // The one user comes from the delayed sign-up, which did go through. Had the dropped request
    // been handled as well, there would be two.
    EXPECT_EQ(backend.users().size(), 1u) << "a dropped request does nothing";
    EXPECT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);

    // A delay longer than the client waits surfaces as a client timeout, and
    // the server stops promptly even with the delayed request pending.
    backend.injectFault(Fault::delay("GET", "/auth/v1/user", 60000, 1));
    httplib::Client impatient(backend.url());
    // The arguments are seconds and microseconds, so this client gives up after 200 ms while the
    // fault holds the answer back for 60 seconds.
    impatient.set_read_timeout(0, 200000);
    EXPECT_FALSE(impatient.Get("/auth/v1/user", {{"apikey", backend.anonKey()}}));

    auto log = backend.requestLog();
    // Four requests were sent, but the bound is 3, so the test does not depend on whether the one
    // still being delayed is in the log yet.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0]["faulted"], true);
    EXPECT_EQ(log[1]["dropped"], true);
    EXPECT_EQ(log[1]["status"], 0);
    EXPECT_EQ(log[2]["faulted"], false);
}

TEST(DevBackendTestHelpers, ARequestWithoutAnAnswerFailsTheTestInsteadOfCrashingIt) {
    DevBackend backend;
    backend.injectFault(Fault::dropConnection("POST", "/auth/v1/signup", 1));
    EXPECT_THROW(signUp(backend), std::runtime_error);
    backend.injectFault(Fault::dropConnection("POST", "/auth/v1/token", 1));
    // The redirects are GET requests and pass untouched. The POST that exchanges the code is the
    // first to meet the fault, so the throw comes from there.
    EXPECT_THROW(signInWithProvider(backend, "google", "subject-1", "one@example.com"), std::runtime_error);
    EXPECT_EQ(signUp(backend)["user"]["is_anonymous"], true) << "the faults are used up";
}

TEST(DevBackendControl, RequestLogRecordsRequestsButNoSecrets) {
    DevBackend backend;
    auto session = signUp(backend);
    auto refreshed = body(refresh(backend, session["refresh_token"]));
    auto c = client(backend);
    c.Get("/auth/v1/user", bearer(refreshed["access_token"]));
    Pkce pkce;
    auto landing = followRedirects(backend, backend.url() + authorizePath("google", pkce));
    auto code = urlParams(landing, '?')["code"];
    exchange(backend, code, pkce.verifier);

    auto log = backend.requestLog();
    // Sign-up, refresh, user lookup, at least two redirects and the code exchange make six.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/auth/v1/signup");
    EXPECT_EQ(log[0]["status"], 200);
    EXPECT_EQ(log[1]["query"], "grant_type=refresh_token");
    // Two requests can fall into the same millisecond, so times may be equal, while seq must grow
    // strictly.
    EXPECT_LE(log[0]["time_ms"].get<std::int64_t>(), log[1]["time_ms"].get<std::int64_t>());
    EXPECT_LT(log[0]["seq"].get<std::int64_t>(), log[1]["seq"].get<std::int64_t>());

    // By now the tokens, the code, the verifier and the challenge have travelled in bodies,
    // headers and query strings, so searching the whole dump would find any that were recorded.
    auto text = log.dump();
    for (const std::string& secret :
         {session["access_token"].get<std::string>(), session["refresh_token"].get<std::string>(),
          refreshed["access_token"].get<std::string>(), refreshed["refresh_token"].get<std::string>(), code,
          pkce.verifier, pkce.challenge, backend.anonKey(), backend.adminKey(), backend.jwtSecret()}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "log holds a secret";
    }
    for (const auto& entry : log) EXPECT_EQ(entry["path"].get<std::string>().find("/admin/"), std::string::npos);

    backend.clearRequestLog();
    EXPECT_EQ(backend.requestLog().size(), 0u);
}

TEST(DevBackendControl, SeedReadAndResetRows) {
    DevBackend backend;
    backend.seedRows("agent", "skill", json::array({{{"id", "s1"}, {"name", "a"}}, {{"name", "no id"}}}));
    // Seeding merges by id: this call turns the name of s1 from a to b and leaves the row without
    // an id alone. A single object works as well as an array.
    backend.seedRows("agent", "skill", {{"id", "s1"}, {"name", "b"}});
    EXPECT_EQ(backend.rows("agent", "skill"), json::array({{{"id", "s1"}, {"name", "b"}}, {{"name", "no id"}}}));
    auto c = client(backend);
    EXPECT_EQ(c.Get("/rest/v1/skill", {{"Accept-Profile", "agent"}})->status, 200) << "seeding exposes the schema";

    // PUT replaces the table's whole content, so s1 and the row without an id are gone afterwards.
    backend.control("PUT", "/rows/agent/skill", json::array({{{"id", "s2"}}}));
    EXPECT_EQ(backend.rows("agent", "skill"), json::array({{{"id", "s2"}}}));

    signUp(backend);
    backend.reset();
    EXPECT_EQ(backend.users().size(), 0u);
    // Reset removes the table itself and not just its rows, so reading it throws, and the schema
    // that seeding had exposed is refused with 406.
    EXPECT_THROW(backend.rows("agent", "skill"), std::runtime_error);
    EXPECT_EQ(c.Get("/rest/v1/skill", {{"Accept-Profile", "agent"}})->status, 406);
}

}  // namespace
