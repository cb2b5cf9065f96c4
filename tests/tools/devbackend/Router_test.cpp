/*
 * Sends HTTP requests to a running dev backend and checks what is decided around the routes' own
 * work: the API key, body size, JSON parsing and nesting, unknown paths and bytes that are not
 * UTF-8. Each test starts its own DevBackend, seeds rows or signs a user up where it needs them,
 * and then compares status and error body. The error field depends on the route family: auth
 * answers use error_code, REST answers code, and storage answers a textual statusCode. Where a
 * status alone would not prove a refusal had no effect, the test also looks at the users, rows or
 * request log.
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

TEST(DevBackendRouter, ApiKeyIsRequiredOnAuthAndRestRoutesOnly) {
    DevBackend backend;
    // The table has to exist, even empty, or the request with a good key further down would get a
    // 404 instead of 200.
    backend.seedRows("public", "notes", json::array());
    auto bare = client(backend, false);
    httplib::Headers wrongKey = {{"apikey", "sb_publishable_wrong"}};
    // The last path matches no REST route and still expects 401, so the key is checked before the
    // route is looked up.
    for (auto path : {"/rest/v1/notes", "/auth/v1/user", "/rest/v1/unknown/path"}) {
        auto missing = bare.Get(path);
        // A httplib result is empty when no response arrived, and reading through it is then
        // invalid, so this has to stop the test.
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 401) << path;
        EXPECT_EQ(body(missing)["message"], "No API key found in request") << path;
        EXPECT_TRUE(body(missing).contains("hint")) << path;
        auto wrong = bare.Get(path, wrongKey);
        EXPECT_EQ(wrong->status, 401) << path;
        EXPECT_EQ(body(wrong)["message"], "Invalid API key") << path;
    }
    auto signup = bare.Post("/auth/v1/signup", "{}", "application/json");
    EXPECT_EQ(signup->status, 401);
    // The status alone would not show that the refused sign-up stopped before creating a user.
    EXPECT_EQ(backend.users().size(), 0u);

    // The key is also accepted as a query parameter, not just as a header.
    EXPECT_EQ(bare.Get("/rest/v1/notes?apikey=" + backend.anonKey())->status, 200);
    // Browser-navigated and storage routes carry no key.
    EXPECT_EQ(bare.Get("/auth/v1/authorize?provider=google")->status, 302);
    // A 400 instead of a 401 shows the request got past the key check and was refused by the
    // storage route itself.
    EXPECT_EQ(bare.Get("/storage/v1/object/sign/b/p?token=x")->status, 400);
}

TEST(DevBackendRouter, BadAndOversizedBodiesGetJsonErrorsInEachShape) {
    DevBackend backend;
    backend.seedRows("public", "notes", json::array());
    auto session = signUp(backend);
    auto c = client(backend);
    auto userHeaders = bearer(session["access_token"]);
    // 1 MiB plus 10 bytes, which is 1048586. With braces at both ends and spaces between, it is a
    // valid empty JSON object, so size is the one reason left to refuse it.
    std::string big(1024 * 1024 + 10, ' ');
    big[0] = '{';
    big.back() = '}';

    // The code is compared as text, which also fits storage answers, where statusCode is the
    // string "400".
    struct Case {
        std::string name;
        std::string path;
        std::string payload;
        int status;
        std::string codeField;
        std::string code;
    };
    const Case cases[] = {
        {"auth bad json", "/auth/v1/signup", "not json", 400, "error_code", "bad_json"},
        {"auth array", "/auth/v1/signup", "[1]", 400, "error_code", "bad_json"},
        {"auth too large", "/auth/v1/signup", big, 413, "error_code", "request_entity_too_large"},
        {"rest bad json", "/rest/v1/notes", "{\"a\":", 400, "code", "PGRST102"},
        {"rest too large", "/rest/v1/notes", big, 413, "code", "PGRST413"},
        {"rpc too large", "/rest/v1/rpc/handle_user_deletion", big, 413, "code", "PGRST413"},
        {"storage bad json", "/storage/v1/object/sign/b/p", "nope", 400, "statusCode", "400"},
    };
    for (const auto& tc : cases) {
        // The user's token goes with every case, so a refusal comes from the body and not from a
        // missing caller.
        auto result = c.Post(tc.path, userHeaders, tc.payload, "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body.substr(0, 200);
        EXPECT_EQ(body(result)[tc.codeField], tc.code) << tc.name;
    }

    // Beyond the object limit httplib refuses before reading the body; the
    // answer still comes in the storage shape.
    std::string huge(9 * 1024 * 1024, 'x');
    auto tooBig = c.Post("/storage/v1/object/b/huge.bin", userHeaders, huge, "application/octet-stream");
    ASSERT_TRUE(tooBig);
    // Storage errors keep HTTP status 400 and put the real code in the body, so 413 shows up in
    // statusCode.
    EXPECT_EQ(tooBig->status, 400);
    EXPECT_EQ(body(tooBig)["statusCode"], "413");
    // Still serving.
    EXPECT_EQ(c.Get("/auth/v1/user", userHeaders)->status, 200);
}

// `depth` arrays inside each other, wrapped in `wrapper`'s levels: each "@"
// in it stands for the arrays.
std::string nestedBody(const std::string& wrapper, std::size_t depth) {
    // The wrapper must contain an "@", and the first one is replaced. For example {"a":@} with
    // depth 2 becomes {"a":[[]]}, which is three levels in total because the wrapper's object
    // counts too.
    auto at = wrapper.find('@');
    return wrapper.substr(0, at) + std::string(depth, '[') + std::string(depth, ']') + wrapper.substr(at + 1);
}

TEST(DevBackendRouter, BodiesNestedTooDeepAreRefusedOnEveryJsonRoute) {
    // Each body's innermost value reaches the code that copies or stores it:
    // the user's metadata, a row's column, the RPC's device row.
    DevBackend backend;
    // The inner braces make one object with the member id, and json::array makes the list around
    // it. The same value is compared at the end to show that neither insert nor update changed the
    // table.
    backend.seedRows("public", "notes", json::array({{{"id", "n"}}}));
    auto session = signUp(backend);
    auto c = client(backend);
    auto user = bearer(session["access_token"]);
    httplib::Headers admin = {{"x-admin-key", backend.adminKey()}};
    struct Case {
        std::string name;
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string wrapper;
        std::string codeField;
        std::string code;
    };
    // Each wrapper is otherwise acceptable, so depth is what gets refused. The refresh token has
    // twelve characters, the shortest length Accounts::refresh takes. The unknown function expects
    // the bad body code and not the unknown function one, so the body is parsed before the name is
    // looked up.
    const Case cases[] = {
        {"sign-up", "POST", "/auth/v1/signup", {}, R"({"data":{"a":@}})", "error_code", "bad_json"},
        {"refresh", "POST", "/auth/v1/token?grant_type=refresh_token", {}, R"({"refresh_token":"abcdefghijkl","a":@})",
         "error_code", "bad_json"},
        {"insert", "POST", "/rest/v1/notes", user, R"({"id":"m","a":@})", "code", "PGRST102"},
        {"update", "PATCH", "/rest/v1/notes?id=eq.n", user, R"({"a":@})", "code", "PGRST102"},
        {"device upsert", "POST", "/rest/v1/rpc/handle_device_installations_upsertion", user,
         R"({"payload":{"device":{"id":"d","a":@}}})", "code", "PGRST102"},
        {"unknown function", "POST", "/rest/v1/rpc/nothing_here", user, R"({"a":@})", "code", "PGRST102"},
        {"sign object", "POST", "/storage/v1/object/sign/b/p", user, R"({"expiresIn":60,"a":@})", "statusCode", "400"},
        {"seed rows", "POST", "/admin/v1/rows/public/notes", admin, R"({"id":"m","a":@})", "error", "bad_json"},
    };
    for (const auto& tc : cases) {
        // 60000 opening and 60000 closing brackets make about 120 kB, well under the 1 MiB limit,
        // so the answer is 400 for depth and not 413 for size.
        auto payload = nestedBody(tc.wrapper, 60000);
        auto result = tc.method == "PATCH" ? c.Patch(tc.path, tc.headers, payload, "application/json")
                                           : c.Post(tc.path, tc.headers, payload, "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, 400) << tc.name << ": " << result->body;
        auto answer = body(result);
        EXPECT_EQ(answer[tc.codeField], tc.code) << tc.name << ": " << result->body;
    }
    EXPECT_EQ(backend.rows("public", "notes"), json::array({{{"id", "n"}}})) << "nothing was stored";

    // The limit is the library's own: a body exactly that deep is taken.
    auto deepest = c.Post("/rest/v1/notes", user, nestedBody(R"({"id":"m","a":@})", 255), "application/json");
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->status, 201) << deepest->body;
    auto tooDeep = c.Post("/rest/v1/notes", user, nestedBody(R"({"id":"k","a":@})", 256), "application/json");
    ASSERT_TRUE(tooDeep);
    EXPECT_EQ(tooDeep->status, 400) << tooDeep->body;
}

TEST(DevBackendRouter, FormEncodedBodiesDoNotLeakIntoQueryParameters) {
    DevBackend backend;
    auto c = client(backend);
    // httplib parses such bodies into parameters; routes and the log must not see them.
    auto result = c.Post("/auth/v1/token", "grant_type=refresh_token&refresh_token=secret-value-123",
                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    // The grant type belongs in the query string. This request has none there, so it must not be
    // treated as a refresh.
    EXPECT_EQ(body(result)["error_code"], "invalid_credentials");
    // The whole log is searched as text, so the value is found whichever field it ended up in.
    EXPECT_EQ(backend.requestLog().dump().find("secret-value-123"), std::string::npos);
}

TEST(DevBackendRouter, UnknownRoutesAnswerJson404) {
    DevBackend backend;
    auto c = client(backend);
    auto auth = c.Get("/auth/v1/nothing");
    EXPECT_EQ(auth->status, 404);
    // A plain text or HTML error page would not parse to an object.
    EXPECT_TRUE(body(auth).is_object());
    auto other = c.Get("/elsewhere");
    EXPECT_EQ(other->status, 404);
    EXPECT_TRUE(body(other).is_object());
}

}  // namespace

TEST(DevBackendRouter, BytesThatAreNotUtf8AreQuotedSafelyAndTheLogKeepsAnswering) {
    DevBackend backend;
    backend.seedRows("public", "notes", json::array({{{"id", "n1"}}}));
    auto session = signUp(backend);
    auto c = client(backend);
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string name;
        std::string method;
        std::string path;
        int status;
        std::string code;
    };
    // FF and FE never occur in UTF-8, C3 needs a continuation byte but is followed by "(", and 80
    // is a continuation byte with nothing before it. An empty code marks the case that succeeds.
    const Case cases[] = {
        {"table name", "GET", "/rest/v1/no%FFtable", 404, "PGRST205"},
        {"filter value", "GET", "/rest/v1/notes?id=eq%C3%28", 400, "PGRST100"},
        {"selected column", "GET", "/rest/v1/notes?select=%FE", 200, ""},
        {"function name", "POST", "/rest/v1/rpc/f%80", 404, "PGRST202"},
    };
    for (const auto& tc : cases) {
        auto result = tc.method == "GET" ? c.Get(tc.path, bearer(session["access_token"]))
                                         : c.Post(tc.path, bearer(session["access_token"]), "{}", "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        auto answer = body(result);
        ASSERT_FALSE(answer.is_discarded()) << tc.name << ": " << result->body;
        if (!tc.code.empty()) {
            EXPECT_EQ(answer["code"], tc.code) << tc.name;
        }
        // Each answer quotes the bad input, so the replacement character has to show up in the
        // successful one too.
        EXPECT_NE(result->body.find(replacement), std::string::npos) << tc.name << ": " << result->body;
    }

    auto log = backend.requestLog();
    // The sign-up is entry 0 and the four cases are entries 1 to 4. Seeding rows directly adds no
    // entry.
    ASSERT_EQ(log.size(), 5u) << log.dump();
    EXPECT_EQ(log[1]["path"], "/rest/v1/no" + replacement + "table");
    // Entry 3 is the third case. The log holds the decoded query, with the bad byte replaced.
    EXPECT_EQ(log[3]["query"], "select=" + replacement);
    EXPECT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);
    EXPECT_EQ(backend.requestLog().size(), 6u) << "the log still answers";
}
