/*
 * Runs HTTP requests against a development backend and checks its REST answers: paging, filters,
 * error codes, bearer tokens, upserts, row ownership and two RPC functions. Most tests put rows in
 * place through the backend object, send requests through the shared client, then compare the
 * status and JSON body with what is expected. Tests that write also read the stored rows back
 * through the backend object, which shows what really changed whatever the answer said. Many tests
 * loop over a table of cases against one backend, so a case sees the rows left by earlier ones
 * unless the loop puts them back.
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

// GoogleTest builds a new fixture object for each test, so rows, users and clock changes made in
// one test are gone in the next, and tests can run in any order.
class DevBackendRest : public ::testing::Test {
protected:
    // The tests count on two tables: ten numbered rows in a named schema, and an empty table in
    // public. The empty one has to be known by name, because a read of an unknown table answers
    // 404 instead of an empty list.
    void SetUp() override {
        auto rows = json::array();
        // The rank runs against the id: id 1 gets rank 10 and id 10 gets rank 1. Sorting by rank
        // therefore gives a different order from the stored one, and a sort that did nothing would
        // be noticed.
        for (int i = 1; i <= 10; ++i) rows.push_back({{"id", i}, {"code", "l" + std::to_string(i)}, {"rank", 11 - i}});
        backend.seedRows("vel_user_core", "language", rows);
        backend.seedRows("public", "notes", json::array());
    }

    // Headers passed by a caller replace the default ones and are not added to them. A caller that
    // passes its own must include Accept-Profile, or the request reads the public schema.
    httplib::Result get(const std::string& path, httplib::Headers headers = {{"Accept-Profile", "vel_user_core"}}) {
        return http.Get(path, headers);
    }

    // Keeps the order of the answer, so comparing the result checks sorting as well as selection.
    // It needs an array of rows with numeric ids; an error answer is an object and a text id does
    // not convert, and both make the JSON library throw.
    static std::vector<int> ids(const httplib::Result& result) {
        std::vector<int> out;
        for (const auto& row : body(result)) out.push_back(row["id"].get<int>());
        return out;
    }

    DevBackend backend;
    // Must stay declared after the backend. Members are built in declaration order and this one is
    // made from the backend; they are destroyed in reverse, so the client goes away before the
    // server it talks to.
    httplib::Client http = client(backend);
};

TEST_F(DevBackendRest, RangeAndCountSelectExactlyThePage) {
    struct Case {
        std::string name;
        std::string path;
        httplib::Headers extra;
        int status;
        std::string contentRange;
        std::vector<int> ids;
    };
    // Positions count from zero and both ends are included, so 2-4 means the third to fifth rows,
    // ids 3, 4 and 5. The total after the slash is given only with count=exact and is a star
    // otherwise. It counts the rows left by the filter: ids 2, 4 and 6 without code l4 leave 2.
    // The status is 206 only when a counted page is smaller than the total; without a count, or
    // with the whole result, it is 200.
    const Case cases[] = {
        {"range header counted", "/rest/v1/language?select=*", {{"Range", "2-4"}, {"Prefer", "count=exact"}}, 206,
         "2-4/10", {3, 4, 5}},
        {"range header", "/rest/v1/language", {{"Range-Unit", "items"}, {"Range", "2-4"}}, 200, "2-4/*", {3, 4, 5}},
        {"open range", "/rest/v1/language", {{"Range", "8-"}}, 200, "8-9/*", {9, 10}},
        {"limit offset", "/rest/v1/language?limit=2&offset=5", {}, 200, "5-6/*", {6, 7}},
        {"all counted", "/rest/v1/language", {{"Prefer", "count=exact"}}, 200, "0-9/10",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ordered page", "/rest/v1/language?order=rank.asc&limit=3", {}, 200, "0-2/*", {10, 9, 8}},
        {"filtered", "/rest/v1/language?id=in.(2,4,6)&code=neq.l4", {{"Prefer", "count=exact"}}, 200, "0-1/2", {2, 6}},
        {"empty", "/rest/v1/language?id=gt.100", {}, 200, "*/*", {}},
        {"empty counted", "/rest/v1/language?id=gt.100", {{"Prefer", "count=exact"}}, 200, "*/0", {}},
    };
    for (const auto& tc : cases) {
        // The case is const, so its headers are copied before the schema header that all cases
        // share is added.
        httplib::Headers headers = tc.extra;
        headers.emplace("Accept-Profile", "vel_user_core");
        auto result = http.Get(tc.path, headers);
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Range"), tc.contentRange) << tc.name;
        EXPECT_EQ(ids(result), tc.ids) << tc.name;
    }
    // Starting past the end is an error only because the total was asked for and is known to be
    // 10. The counted empty result above starts at position 0 and so stays a 200. The refusal
    // still reports the total, which lets a client correct its offset.
    auto beyond = http.Get("/rest/v1/language?offset=20",
                           {{"Accept-Profile", "vel_user_core"}, {"Prefer", "count=exact"}});
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(body(beyond)["code"], "PGRST103");
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "*/10");
}

TEST_F(DevBackendRest, RangesOffsetsAndLimitsAsLargeAsInt64StillAnswer) {
    // Each bound may be int64's largest value; the window's first and last
    // rows are sums of them.
    const std::string max = "9223372036854775807";
    struct Case {
        std::string name;
        std::string query;
        std::string range;
        bool counting;
        int status;
        std::string contentRange;
        std::vector<int> ids;
    };
    // A wrapped sum would turn a huge start into a negative one and return rows. A start that does
    // not fit, such as the maximum plus 1, is refused with 416 even without a count. An end that
    // does not fit is cut to the last row instead: offset 2 with the largest limit gives 2-9. A
    // number too large for int64 gives 416 in the Range header but 400 in the query, where it is a
    // malformed parameter.
    const Case cases[] = {
        {"open range at max, offset 1", "?offset=1", max + "-", false, 416, "", {}},
        {"range from 1, offset max", "?offset=" + max, "1-", false, 416, "", {}},
        {"open range at max", "", max + "-", false, 200, "*/*", {}},
        {"open range at max counted", "", max + "-", true, 416, "*/10", {}},
        {"offset max, limit max", "?offset=" + max + "&limit=" + max, "", false, 200, "*/*", {}},
        {"limit max from offset 2", "?offset=2&limit=" + max, "", false, 200, "2-9/*", {3, 4, 5, 6, 7, 8, 9, 10}},
        {"range to max, limit max", "?limit=" + max, "8-" + max, false, 200, "8-9/*", {9, 10}},
        {"limit 0", "?limit=0", "", false, 200, "*/*", {}},
        {"range past int64", "", "9223372036854775808-", false, 416, "", {}},
        {"offset past int64", "?offset=9223372036854775808", "", false, 400, "", {}},
    };
    for (const auto& tc : cases) {
        httplib::Headers headers = {{"Accept-Profile", "vel_user_core"}};
        // An empty string in the case means that the header is not sent at all, which leaves the
        // window to the query parameters alone.
        if (!tc.range.empty()) headers.emplace("Range", tc.range);
        if (tc.counting) headers.emplace("Prefer", "count=exact");
        auto result = http.Get("/rest/v1/language" + tc.query, headers);
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Range"), tc.contentRange) << tc.name;
        // Only a 200 carries an array of rows. The refusals carry an error object, which the id
        // helper cannot read, so their code is compared instead.
        if (tc.status == 200) {
            EXPECT_EQ(ids(result), tc.ids) << tc.name;
        } else {
            // The table holds two kinds of refusal: a 416 is a window that cannot be served, and
            // the remaining 400 is a query value that cannot be parsed.
            EXPECT_EQ(body(result)["code"], tc.status == 416 ? "PGRST103" : "PGRST100") << tc.name;
        }
    }
}

TEST_F(DevBackendRest, SelectAndSingleObjectAnswers) {
    // In the select list, name:code returns the column code under the key name. The comparison is
    // exact, so the rank column, which was not selected, must be absent.
    auto columns = get("/rest/v1/language?select=id,name:code&id=eq.3");
    EXPECT_EQ(body(columns), json::array({{{"id", 3}, {"name", "l3"}}}));
    // This Accept type asks for a bare object in place of an array, which only works when one row
    // matches. The id filter leaves one; the same request without it matches ten rows and is
    // answered 406.
    auto single = http.Get("/rest/v1/language?id=eq.3",
                           {{"Accept-Profile", "vel_user_core"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(body(single)["code"], "l3");
    auto many = http.Get("/rest/v1/language",
                         {{"Accept-Profile", "vel_user_core"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(many->status, 406);
    EXPECT_EQ(body(many)["code"], "PGRST116");
}

TEST_F(DevBackendRest, SchemaTableAndQueryErrorsUseThePostgrestShape) {
    struct Case {
        std::string path;
        std::string profile;
        int status;
        std::string code;
    };
    // The cases follow the lookup from the outside in: an unknown schema is 406, a known schema
    // without the table is 404, and an existing table with an unknown filter operator is 400.
    const Case cases[] = {
        {"/rest/v1/language", "nonexistent", 406, "PGRST106"},
        {"/rest/v1/language", "public", 404, "PGRST205"},  // the table lives in another schema
        {"/rest/v1/missing", "vel_user_core", 404, "PGRST205"},
        {"/rest/v1/language?id=between.1", "vel_user_core", 400, "PGRST100"},
    };
    for (const auto& tc : cases) {
        auto result = http.Get(tc.path, {{"Accept-Profile", tc.profile}});
        ASSERT_TRUE(result) << tc.path;
        EXPECT_EQ(result->status, tc.status) << tc.path << " " << tc.profile;
        auto b = body(result);
        EXPECT_EQ(b["code"], tc.code) << tc.path;
        // Only the presence of the keys is checked, so a null value passes. A client can then read
        // the same fields from any of these errors.
        for (auto key : {"message", "details", "hint"}) EXPECT_TRUE(b.contains(key)) << key;
    }
    // No profile header is sent. The notes table was seeded in public, so finding it shows which
    // schema is used by default.
    EXPECT_EQ(http.Get("/rest/v1/notes")->status, 200) << "public is the default schema";
}

TEST_F(DevBackendRest, BearerMustBeAValidTokenUnlessItIsTheApiKey) {
    auto session = signUp(backend);
    auto asUser = http.Get("/rest/v1/notes", bearer(session["access_token"]));
    EXPECT_EQ(asUser->status, 200);
    // The API key takes the place of a user token here and must be let through, since a client
    // without a session sends it as its bearer.
    EXPECT_EQ(http.Get("/rest/v1/notes", bearer(backend.anonKey()))->status, 200);

    auto garbage = http.Get("/rest/v1/notes", bearer("garbage"));
    EXPECT_EQ(garbage->status, 401);
    EXPECT_EQ(body(garbage)["code"], "PGRST301");
    EXPECT_TRUE(garbage->has_header("WWW-Authenticate"));

    // Moves the backend's own clock, so the test need not wait. The token accepted above is
    // refused 3601 seconds later, and with a different code from the garbage token, so a client
    // can tell a session to refresh from a token that was never valid.
    backend.advanceClock(3601);
    auto expired = http.Get("/rest/v1/notes", bearer(session["access_token"]));
    EXPECT_EQ(expired->status, 401);
    EXPECT_EQ(body(expired)["code"], "PGRST303");
}

TEST_F(DevBackendRest, ATokenWhoseAlgIsNotTextIsRefusedLikeAnyBadToken) {
    auto session = signUp(backend);
    const std::string real = session["access_token"];
    // The real token's claims and a valid signature; only the header's alg is not text.
    auto payload = real.substr(real.find('.') + 1, real.rfind('.') - real.find('.') - 1);
    // A token is three encoded parts joined by dots: header, claims and signature. The claims are
    // taken over as they stand, between the first and last dot of the real token. The signature
    // has to cover the new header together with them, or the token would be refused for its
    // signature and the alg check would not be reached.
    auto input = devbackend::crypto::base64UrlEncode(R"({"alg":5,"typ":"JWT"})") + "." + payload;
    auto forged =
        input + "." + devbackend::crypto::base64UrlEncode(devbackend::crypto::hmacSha256(backend.jwtSecret(), input));
    struct Case {
        std::string name;
        std::string method;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"REST read", "GET", "/rest/v1/notes", 401},
        {"REST insert", "POST", "/rest/v1/notes", 401},
        {"RPC", "POST", "/rest/v1/rpc/handle_user_deletion", 401},
        {"auth user", "GET", "/auth/v1/user", 403},
        {"storage sign", "POST", "/storage/v1/object/sign/b/x", 400},  // statusCode "403" in the body
    };
    for (const auto& tc : cases) {
        json codes = json::array();
        // The garbage token sets the standard: on each route the forged one must get the same
        // status and the same code. A server error while reading the numeric alg would show up
        // here as a different status.
        for (const auto& token : {forged, std::string("garbage")}) {
            auto result = tc.method == "GET" ? http.Get(tc.path, bearer(token))
                                             : http.Post(tc.path, bearer(token), "{}", "application/json");
            ASSERT_TRUE(result) << tc.name;
            EXPECT_EQ(result->status, tc.status) << tc.name << " with " << token.substr(0, 12) << ": " << result->body;
            auto b = body(result);
            // The routes name their code field differently, so error_code is taken when the answer
            // has one and code otherwise.
            codes.push_back(b.contains("error_code") ? b["error_code"] : b["code"]);
        }
        EXPECT_EQ(codes[0], codes[1]) << tc.name;
    }
    // The forged token carries a real user's claims and was sent to the deletion function as well.
    // The user still being there shows that the refusal came before any work was done.
    EXPECT_EQ(backend.users().size(), 1u);
}

TEST_F(DevBackendRest, InsertUpsertUpdateAndDelete) {
    auto post = [&](const json& rows, httplib::Headers headers, const std::string& query = "") {
        return http.Post("/rest/v1/notes" + query, headers, rows.dump(), "application/json");
    };
    // Without return=representation an insert answers with an empty body, so the stored row has to
    // be checked through later requests.
    auto created = post({{"id", "a"}, {"text", "one"}, {"n", 1}}, {});
    EXPECT_EQ(created->status, 201);
    EXPECT_TRUE(created->body.empty());
    auto duplicate = post({{"id", "a"}, {"text", "again"}}, {});
    EXPECT_EQ(duplicate->status, 409);
    EXPECT_EQ(body(duplicate)["code"], "23505");

    // One request that merges into row a and inserts row b. Columns missing from the sent row keep
    // their stored value, so a still has n 1 next to its new text. The status is 201 because a row
    // was added; a request that only merges answers 200, as other tests here show.
    auto upserted = post(json::array({{{"id", "a"}, {"text", "merged"}}, {{"id", "b"}, {"text", "two"}, {"n", 2}}}),
                         {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    EXPECT_EQ(upserted->status, 201);
    EXPECT_EQ(body(upserted)[0], json({{"id", "a"}, {"text", "merged"}, {"n", 1}}));

    // Ignoring a duplicate still answers 201, so the status does not tell whether anything was
    // stored. Only the unchanged text shows that the row was skipped.
    auto ignored = post({{"id", "a"}, {"text", "ignored"}}, {{"Prefer", "resolution=ignore-duplicates"}});
    EXPECT_EQ(ignored->status, 201);
    EXPECT_EQ(backend.rows("public", "notes")[0]["text"], "merged");

    // Row a has n 1 and row b has n 2, so gte.2 selects b alone. The later comparison of the
    // stored table relies on that.
    auto patched = http.Patch("/rest/v1/notes?n=gte.2", {{"Prefer", "return=representation"}},
                              json{{"text", "patched"}}.dump(), "application/json");
    EXPECT_EQ(patched->status, 200);
    EXPECT_EQ(body(patched), json::array({{{"id", "b"}, {"text", "patched"}, {"n", 2}}}));

    auto removed = http.Delete("/rest/v1/notes?id=eq.a");
    EXPECT_EQ(removed->status, 204);
    EXPECT_EQ(backend.rows("public", "notes"), json::array({{{"id", "b"}, {"text", "patched"}, {"n", 2}}}));

    // The number 5 is valid JSON but is neither a row nor a list of rows, so the body is refused
    // after it has been parsed.
    auto badBody = post(json(5), {});
    EXPECT_EQ(badBody->status, 400);
    EXPECT_EQ(body(badBody)["code"], "PGRST102");
    auto missingTable = http.Post("/rest/v1/nope", "{}", "application/json");
    EXPECT_EQ(missingTable->status, 404);
}

TEST_F(DevBackendRest, DeviceUpsertionStoresAndMergesTheCallersRows) {
    auto session = signUp(backend);
    std::string userId = session["user"]["id"];
    auto rpc = [&](const json& params, const std::string& token) {
        return http.Post("/rest/v1/rpc/handle_device_installations_upsertion", bearer(token), params.dump(),
                         "application/json");
    };
    // Each of the three objects goes to a table of its own, and media_source is stored under the
    // name media_source_attribution. None of them names a user; the function adds the caller's id
    // to each row.
    json first = {{"payload",
                   {{"device", {{"id", "dev-1"}, {"name", "Phone"}, {"os_type", "linux"}}},
                    {"installation", {{"id", "inst-1"}, {"app_version", "1.0"}}},
                    {"media_source", {{"id", "ms-1"}, {"source", "organic"}}}}}};
    auto stored = rpc(first, session["access_token"]);
    ASSERT_EQ(stored->status, 204) << stored->body;

    // Repeats the same ids with fewer fields. The device gets its new name but keeps os_type, and
    // the other two rows, sent with an id alone, keep what they had.
    json second = {{"payload",
                    {{"device", {{"id", "dev-1"}, {"name", "Renamed"}}},
                     {"installation", {{"id", "inst-1"}}},
                     {"media_source", {{"id", "ms-1"}}}}}};
    ASSERT_EQ(rpc(second, session["access_token"])->status, 204);

    EXPECT_EQ(backend.rows("vel_user_core", "device"),
              json::array({{{"id", "dev-1"}, {"name", "Renamed"}, {"os_type", "linux"}, {"user_id", userId}}}));
    EXPECT_EQ(backend.rows("vel_user_core", "installation"),
              json::array({{{"id", "inst-1"}, {"app_version", "1.0"}, {"user_id", userId}}}));
    EXPECT_EQ(backend.rows("vel_user_core", "media_source_attribution"),
              json::array({{{"id", "ms-1"}, {"source", "organic"}, {"user_id", userId}}}));

    struct Case {
        std::string name;
        // Kept as text and not as JSON so that a case can send a body that does not parse or is
        // empty.
        std::string body;
        std::string token;
        int status;
        std::string code;
    };
    // The first case sends a valid payload, so only the missing user behind the API key can refuse
    // it. A function is looked up by its argument names too, which is why data in place of payload
    // is a 404 and not a 400. Broken JSON and an empty body share one code.
    const Case cases[] = {
        {"anonymous role", first.dump(), backend.anonKey(), 401, "42501"},
        {"wrong argument", R"({"data":{}})", session["access_token"], 404, "PGRST202"},
        {"payload not object", R"({"payload":[1]})", session["access_token"], 400, "22023"},
        {"row without id", R"({"payload":{"device":{"name":"x"}}})", session["access_token"], 400, "23502"},
        {"bad json", "{", session["access_token"], 400, "PGRST102"},
        {"empty body", "", session["access_token"], 400, "PGRST102"},
    };
    for (const auto& tc : cases) {
        auto result = http.Post("/rest/v1/rpc/handle_device_installations_upsertion", bearer(tc.token), tc.body,
                                "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        EXPECT_EQ(body(result)["code"], tc.code) << tc.name;
    }
    auto unknown = http.Post("/rest/v1/rpc/no_such_function", bearer(session["access_token"]), "{}", "application/json");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(body(unknown)["code"], "PGRST202");
}

TEST_F(DevBackendRest, UserOwnedTablesShowAndTakeOnlyTheCallersRows) {
    auto alice = signUp(backend);
    auto bob = signUp(backend);
    const std::string a = alice["user"]["id"], b = bob["user"]["id"];
    const std::string aliceToken = alice["access_token"], bobToken = bob["access_token"];
    // One row for each user and one with no owner. The ownerless row must stay hidden from both
    // users, which a filter that merely left out other users' rows would get wrong.
    backend.seedRows("vel_user_core", "device",
                     json::array({{{"id", "a1"}, {"user_id", a}, {"name", "mine"}},
                                  {{"id", "b1"}, {"user_id", b}, {"name", "theirs"}},
                                  {{"id", "n1"}, {"name", "nobody's"}}}));
    // Reads pick their schema from Accept-Profile and writes from Content-Profile. Sending both
    // lets one helper serve all the methods used below.
    auto headers = [](const std::string& token, httplib::Headers extra = {}) {
        extra.emplace("Authorization", "Bearer " + token);
        extra.emplace("Accept-Profile", "vel_user_core");
        extra.emplace("Content-Profile", "vel_user_core");
        return extra;
    };
    auto names = [](const httplib::Result& result) {
        std::vector<std::string> out;
        for (const auto& row : body(result)) out.push_back(row.value("name", ""));
        return out;
    };

    struct Read {
        std::string who;
        std::string token;
        std::vector<std::string> names;
    };
    // The API key stands for no user, so it sees no owned rows. That is a 200 with an empty list
    // and not an error, as the table itself may be read.
    for (const auto& tc : {Read{"alice", aliceToken, {"mine"}}, Read{"bob", bobToken, {"theirs"}},
                           Read{"the API key alone", backend.anonKey(), {}}}) {
        auto result = http.Get("/rest/v1/device?select=*", headers(tc.token));
        ASSERT_TRUE(result) << tc.who;
        EXPECT_EQ(result->status, 200) << tc.who;
        EXPECT_EQ(names(result), tc.names) << tc.who;
    }

    const std::string merge = "resolution=merge-duplicates";
    struct Write {
        std::string name;
        std::string method;
        std::string query;
        json body;
        std::string token;
        std::string prefer;
        int status;
    };
    // The cases run in order on one table, and the comparison after the loop covers their combined
    // effect. Updates and deletes see only the caller's rows, so aiming at another user's row
    // matches nothing and answers 204. A write that would leave a row with another owner or none,
    // or merge into another user's row, is refused: 403 for a user, 401 for the API key alone. An
    // ignored duplicate writes nothing and so answers 201.
    const Write writes[] = {
        {"insert of an own row", "POST", "", {{"id", "a2"}, {"user_id", a}, {"name", "new"}}, aliceToken, "", 201},
        {"insert for another user", "POST", "", {{"id", "x1"}, {"user_id", b}}, aliceToken, "", 403},
        {"insert without an owner", "POST", "", {{"id", "x2"}}, aliceToken, "", 403},
        {"insert by the API key alone", "POST", "", {{"id", "x3"}, {"user_id", a}}, backend.anonKey(), "", 401},
        {"merge into another user's row", "POST", "", {{"id", "b1"}, {"user_id", a}, {"name", "taken"}}, aliceToken,
         merge, 403},
        {"ignored duplicate of another user's row", "POST", "", {{"id", "b1"}, {"user_id", a}}, aliceToken,
         "resolution=ignore-duplicates", 201},
        {"update of another user's row", "PATCH", "?id=eq.b1", {{"name", "changed"}}, aliceToken, "", 204},
        {"update giving an own row away", "PATCH", "?id=eq.a1", {{"user_id", b}}, aliceToken, "", 403},
        {"update of an own row", "PATCH", "?id=eq.a1", {{"name", "renamed"}}, aliceToken, "", 204},
        {"delete of another user's row", "DELETE", "?id=eq.b1", nullptr, aliceToken, "", 204},
        {"delete by the API key alone", "DELETE", "", nullptr, backend.anonKey(), "", 204},
    };
    for (const auto& tc : writes) {
        auto h = headers(tc.token);
        if (!tc.prefer.empty()) h.emplace("Prefer", tc.prefer);
        auto path = "/rest/v1/device" + tc.query;
        // The null body of the delete cases is not sent, since that call takes only the path and
        // headers.
        auto result = tc.method == "POST"    ? http.Post(path, h, tc.body.dump(), "application/json")
                      : tc.method == "PATCH" ? http.Patch(path, h, tc.body.dump(), "application/json")
                                             : http.Delete(path, h);
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        if (tc.status >= 400) {
            EXPECT_EQ(body(result)["code"], "42501") << tc.name;
        }
    }
    // Row a1 has its new name but still its old owner, so the attempt to give it away left nothing
    // behind. Row a2 comes last because new rows are added at the end.
    EXPECT_EQ(backend.rows("vel_user_core", "device"),
              json::array({{{"id", "a1"}, {"user_id", a}, {"name", "renamed"}},
                           {{"id", "b1"}, {"user_id", b}, {"name", "theirs"}},
                           {{"id", "n1"}, {"name", "nobody's"}},
                           {{"id", "a2"}, {"user_id", a}, {"name", "new"}}}));
    EXPECT_EQ(names(http.Get("/rest/v1/device", headers(bobToken))), std::vector<std::string>{"theirs"});
}

TEST_F(DevBackendRest, EveryTableOfAUsersOwnRowsHidesThemFromOthers) {
    auto alice = signUp(backend);
    auto bob = signUp(backend);
    const std::string a = alice["user"]["id"], b = bob["user"]["id"];
    const std::string aliceToken = alice["access_token"], bobToken = bob["access_token"];
    auto headers = [](const std::string& token) {
        return httplib::Headers{{"Authorization", "Bearer " + token},
                                {"Accept-Profile", "vel_user_core"},
                                {"Content-Profile", "vel_user_core"}};
    };
    struct Case {
        std::string table;
        json aliceRow;
        json bobRow;
    };
    // The first two tables mark the owner in user_id, while a profile is owned through its id.
    // Both forms have to pass the same checks below.
    const Case cases[] = {
        {"device_session", {{"id", "s-a"}, {"user_id", a}, {"device_id", "dev-a"}},
         {{"id", "s-b"}, {"user_id", b}, {"device_id", "dev-b"}}},
        {"user_engine", {{"id", "e-a"}, {"user_id", a}, {"feature_engine_id", "fe"}},
         {{"id", "e-b"}, {"user_id", b}, {"feature_engine_id", "fe"}}},
        // A profile's id is its user's.
        {"user_profile", {{"id", a}, {"email", "alice@example.com"}}, {{"id", b}, {"email", "bob@example.com"}}},
    };
    for (const auto& tc : cases) {
        backend.seedRows("vel_user_core", tc.table, json::array({tc.aliceRow, tc.bobRow}));
        const std::string path = "/rest/v1/" + tc.table;
        const std::string aliceId = "?id=eq." + tc.aliceRow["id"].get<std::string>();

        auto anonymous = http.Get(path, headers(backend.anonKey()));
        EXPECT_EQ(body(anonymous), json::array()) << tc.table << ": the API key alone";
        EXPECT_EQ(body(http.Get(path, headers(bobToken))), json::array({tc.bobRow})) << tc.table;
        EXPECT_EQ(body(http.Get(path + aliceId, headers(bobToken))), json::array()) << tc.table;
        EXPECT_EQ(body(http.Get(path, headers(aliceToken))), json::array({tc.aliceRow})) << tc.table;

        // Bob filters on the id of Alice's row. The 204 says only that the request was carried out
        // on the rows he can see, here none; the comparison at the end of the loop shows that her
        // row survived.
        EXPECT_EQ(http.Patch(path + aliceId, headers(bobToken), R"({"x":1})", "application/json")->status, 204);
        EXPECT_EQ(http.Delete(path + aliceId, headers(bobToken))->status, 204);
        EXPECT_EQ(http.Delete(path, headers(backend.anonKey()))->status, 204);
        // With user_id set to Bob, the sent row would pass an ownership check on its own. The
        // refusal must therefore come from the owner of the stored row with that id. A profile has
        // no such column and is sent unchanged, still under Alice's id.
        auto claimed = tc.aliceRow;
        if (claimed.contains("user_id")) claimed["user_id"] = b;
        auto taken = http.Post(path, [&] {
            auto h = headers(bobToken);
            h.emplace("Prefer", "resolution=merge-duplicates");
            return h;
        }(), claimed.dump(), "application/json");
        EXPECT_EQ(taken->status, 403) << tc.table << ": " << taken->body;
        EXPECT_EQ(backend.rows("vel_user_core", tc.table), json::array({tc.aliceRow, tc.bobRow}))
            << tc.table << ": others' writes change nothing";
    }
}

TEST_F(DevBackendRest, OnlyTheKeyCanNameTheConflict) {
    auto alice = signUp(backend);
    auto bob = signUp(backend);
    const std::string a = alice["user"]["id"], b = bob["user"]["id"];
    backend.seedRows("vel_user_core", "device",
                     json::array({{{"id", "a1"}, {"user_id", a}, {"push_token", "secret-token"}}}));
    struct Case {
        std::string name;
        std::string query;
        std::string prefer;
        json row;
        int status;
        std::string code;
    };
    // Bob's row repeats the push_token stored in Alice's. If that column could decide the
    // conflict, the answer would tell him whether another user's row holds the value.
    const json guess = {{"id", "b9"}, {"user_id", b}, {"push_token", "secret-token"}};
    // A right and a wrong guess must get the same refusal, so that the answer gives nothing away.
    // Naming the key together with another column is refused too. The order of the last two cases
    // matters: the plain insert creates b9, and the merge then finds it and answers 200.
    const Case cases[] = {
        {"merge on another column", "?on_conflict=push_token", "resolution=merge-duplicates", guess, 400, "42P10"},
        {"ignore on another column", "?on_conflict=push_token", "resolution=ignore-duplicates", guess, 400, "42P10"},
        {"merge on the key and more", "?on_conflict=id,push_token", "resolution=merge-duplicates", guess, 400,
         "42P10"},
        {"a wrong guess looks the same", "?on_conflict=push_token", "resolution=merge-duplicates",
         {{"id", "b8"}, {"user_id", b}, {"push_token", "wrong"}}, 400, "42P10"},
        // Without a resolution there is no upsert, and the column is not consulted.
        {"plain insert", "?on_conflict=push_token", "", guess, 201, ""},
        {"merge on the key", "?on_conflict=id", "resolution=merge-duplicates",
         {{"id", "b9"}, {"user_id", b}, {"name", "Phone"}}, 200, ""},
    };
    for (const auto& tc : cases) {
        httplib::Headers h = {{"Authorization", "Bearer " + bob["access_token"].get<std::string>()},
                              {"Content-Profile", "vel_user_core"}};
        if (!tc.prefer.empty()) h.emplace("Prefer", tc.prefer);
        auto result = http.Post("/rest/v1/device" + tc.query, h, tc.row.dump(), "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        // An empty code marks a case that succeeds, and such an answer has no error object to look
        // into.
        if (!tc.code.empty()) {
            EXPECT_EQ(body(result)["code"], tc.code) << tc.name;
        }
    }
    // Two rows now hold the same push_token, so that column is not unique; only the id is. The
    // merge added a name to b9 and kept the token it was inserted with.
    EXPECT_EQ(backend.rows("vel_user_core", "device"),
              json::array({{{"id", "a1"}, {"user_id", a}, {"push_token", "secret-token"}},
                           {{"id", "b9"}, {"user_id", b}, {"push_token", "secret-token"}, {"name", "Phone"}}}));
}

TEST_F(DevBackendRest, IdsThatCollideAnswer409AndChangeNothing) {
    const json seeded = json::array({{{"id", 7}, {"text", "seven"}}, {{"id", "x"}, {"text", "ex"}}});
    struct Case {
        std::string name;
        std::string method;
        std::string query;
        std::string prefer;
        json body;
        int status;
    };
    const std::string merge = "resolution=merge-duplicates";
    // Ids collide when they stand for the same key, whatever their JSON type: 7, 7.0 and the text
    // 7 all clash with the stored number 7. New ids are also checked against each other, so two
    // rows inserted as y, or two updated to z, are refused as a whole.
    const Case cases[] = {
        {"text id of a number id", "POST", "", "", {{"id", "7"}}, 409},
        {"float id of an integer id", "POST", "", "", {{"id", 7.0}}, 409},
        {"the same id twice in one insert", "POST", "", "", json::array({{{"id", "y"}}, {{"id", "y"}}}), 409},
        {"update to a taken id", "PATCH", "?id=eq.x", "", {{"id", 7}}, 409},
        {"update to a taken id in another spelling", "PATCH", "?id=eq.x", "", {{"id", "7"}}, 409},
        {"two rows updated to one id", "PATCH", "?id=in.(7,x)", "", {{"id", "z"}}, 409},
        {"ignored text id of a number id", "POST", "", "resolution=ignore-duplicates", {{"id", "7"}}, 201},
        {"merge into a number id by its text", "POST", "", merge, {{"id", "7"}, {"text", "merged"}}, 200},
    };
    for (const auto& tc : cases) {
        // Replaces the table's rows before each case, so that a case that succeeds does not change
        // what the next one starts from.
        backend.control("PUT", "/rows/public/notes", seeded);
        httplib::Headers h;
        if (!tc.prefer.empty()) h.emplace("Prefer", tc.prefer);
        auto result = tc.method == "POST" ? http.Post("/rest/v1/notes" + tc.query, h, tc.body.dump(), "application/json")
                                          : http.Patch("/rest/v1/notes" + tc.query, h, tc.body.dump(), "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, tc.status) << tc.name << ": " << result->body;
        if (tc.status == 409) {
            EXPECT_EQ(body(result)["code"], "23505") << tc.name;
            // A refused request must leave the table as it was. For the two-row cases this means
            // that the first row is not kept when the second one collides.
            EXPECT_EQ(backend.rows("public", "notes"), seeded) << tc.name;
        }
    }
    // This is what the last case leaves, so that case must stay last. The merge writes the id as
    // it was sent, turning the number 7 into text, while the row keeps its place.
    EXPECT_EQ(backend.rows("public", "notes"),
              json::array({{{"id", "7"}, {"text", "merged"}}, {{"id", "x"}, {"text", "ex"}}}));
}

TEST_F(DevBackendRest, ReadsByIdFindEveryRowTheFilterMatches) {
    // Mixes numbers, texts and a boolean in the id column, so a lookup by id that knew only one
    // type or one spelling would miss rows that the filter matches.
    backend.control("PUT", "/rows/public/notes",
                    json::array({{{"id", 7}}, {{"id", "07"}}, {{"id", "s"}}, {{"id", 7.5}}, {{"id", true}},
                                 {{"id", -3}}, {{"id", 12.0}}}));
    struct Case {
        std::string filter;
        json ids;
    };
    // How a value compares depends on the stored type. The filter 07 finds the number 7 by value
    // and the text 07 by its characters, while the filter 7 finds only the number. In the same way
    // 12 finds 12.0, and both t and true find the boolean. Two filters on one column must both
    // hold, so excluding 7 from 7 and s leaves s.
    const Case cases[] = {
        {"id=eq.7", {7}},
        {"id=eq.07", {7, "07"}},  // numbers compare by value
        {"id=eq.s", {"s"}},
        {"id=eq.7.5", {7.5}},
        {"id=eq.t", {true}},
        {"id=eq.true", {true}},
        {"id=eq.-3", {-3}},
        {"id=eq.12", {12.0}},
        {"id=in.(7,s,nope)", {7, "s"}},
        {"id=in.(07,-3)", {7, "07", -3}},
        {"id=eq.nope", json::array()},
        {"id=not.eq.7&id=in.(7,s)", {"s"}},
    };
    for (const auto& tc : cases) {
        auto result = http.Get("/rest/v1/notes?" + tc.filter);
        ASSERT_TRUE(result) << tc.filter;
        // The ids are gathered as JSON values because they differ in type; the fixture's own
        // helper would throw on the text ones.
        json ids = json::array();
        for (const auto& row : body(result)) ids.push_back(row["id"]);
        EXPECT_EQ(ids, tc.ids) << tc.filter;
    }
}

TEST_F(DevBackendRest, RowsOfAUserWhoIsGoneAreRefusedOnEveryRoute) {
    auto gone = signUp(backend);
    const std::string userId = gone["user"]["id"], token = gone["access_token"];
    // The row is stored while its owner still exists. Deleting the user leaves it in place, which
    // gives the merge and the update below something to match.
    backend.seedRows("vel_user_core", "device", json::array({{{"id", "kept"}, {"user_id", userId}}}));
    backend.deleteUser(userId);
    struct Case {
        std::string name;
        std::string path;
        std::string prefer;
        json body;
    };
    // The token is still accepted after its user is deleted, so these requests get as far as
    // storing a row. They fail there because the owner no longer exists, which is a 409 and not a
    // 401.
    const Case cases[] = {
        {"insert", "/rest/v1/device", "", {{"id", "d1"}, {"user_id", userId}}},
        {"upsert insert", "/rest/v1/device", "resolution=merge-duplicates", {{"id", "d2"}, {"user_id", userId}}},
        {"upsert merge", "/rest/v1/device", "resolution=merge-duplicates", {{"id", "kept"}, {"user_id", userId}}},
        {"device upsertion", "/rest/v1/rpc/handle_device_installations_upsertion", "",
         {{"payload", {{"device", {{"id", "d3"}}}}}}},
    };
    for (const auto& tc : cases) {
        httplib::Headers h = {{"Authorization", "Bearer " + token}, {"Content-Profile", "vel_user_core"}};
        if (!tc.prefer.empty()) h.emplace("Prefer", tc.prefer);
        auto result = http.Post(tc.path, h, tc.body.dump(), "application/json");
        ASSERT_TRUE(result) << tc.name;
        EXPECT_EQ(result->status, 409) << tc.name << ": " << result->body;
        EXPECT_EQ(body(result)["code"], "23503") << tc.name;
    }
    // The update does not touch user_id, yet it is refused: the owner is checked on the resulting
    // row and not only when that column is sent.
    auto patched = http.Patch("/rest/v1/device?id=eq.kept",
                              {{"Authorization", "Bearer " + token}, {"Content-Profile", "vel_user_core"}},
                              R"({"name":"x"})", "application/json");
    EXPECT_EQ(patched->status, 409) << patched->body;
    EXPECT_EQ(backend.rows("vel_user_core", "device"), json::array({{{"id", "kept"}, {"user_id", userId}}}));
}

TEST_F(DevBackendRest, DeviceUpsertionTakesTheUserFromTheToken) {
    auto alice = signUp(backend);
    auto bob = signUp(backend);
    const std::string a = alice["user"]["id"], b = bob["user"]["id"];
    // Returns nothing because the ASSERT macros need a function without a result. A failed one
    // leaves only this lambda, and the test goes on to its next check.
    auto rpc = [&](const json& payload, const std::string& token) {
        auto result = http.Post("/rest/v1/rpc/handle_device_installations_upsertion", bearer(token),
                                json{{"payload", payload}}.dump(), "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 204) << result->body;
    };
    rpc({{"device", {{"id", "dev-1"}, {"user_id", b}, {"name", "Phone"}}}}, alice["access_token"]);
    EXPECT_EQ(backend.rows("vel_user_core", "device"),
              json::array({{{"id", "dev-1"}, {"user_id", a}, {"name", "Phone"}}}))
        << "a user_id in the payload is ignored";

    // The same device signed in as another user: its rows move to that user.
    rpc({{"device", {{"id", "dev-1"}, {"os_type", "linux"}}}}, bob["access_token"]);
    // The device now belongs to Bob and keeps the name Alice stored, since the merge changes only
    // what was sent and the owner. A plain upsert through the table route refuses to merge into
    // another user's row; this function is the way for a device to change hands.
    EXPECT_EQ(backend.rows("vel_user_core", "device"),
              json::array({{{"id", "dev-1"}, {"user_id", b}, {"name", "Phone"}, {"os_type", "linux"}}}));
}

TEST_F(DevBackendRest, UserDeletionRemovesTheUserAndItsSessions) {
    auto session = signUp(backend);
    // A second user who must survive, so that a deletion reaching beyond the caller would be
    // noticed.
    auto keep = signUp(backend);
    auto result = http.Post("/rest/v1/rpc/handle_user_deletion", bearer(session["access_token"]), "{}",
                            "application/json");
    ASSERT_EQ(result->status, 204) << result->body;

    auto users = backend.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["id"], keep["user"]["id"]);
    // The user's refresh token has to stop working with the account, or it could be traded for a
    // new session of a user who no longer exists.
    auto again = refresh(backend, session["refresh_token"]);
    EXPECT_EQ(again->status, 400);
    EXPECT_EQ(body(again)["error_code"], "refresh_token_not_found");
    auto me = http.Get("/auth/v1/user", bearer(session["access_token"]));
    // A bad token also gets 403 on this route, so the error code is what tells a deleted user from
    // an invalid token.
    EXPECT_EQ(me->status, 403);
    EXPECT_EQ(body(me)["error_code"], "user_not_found");

    // The token is still signed and unexpired, but its user is gone.
    auto upsert = http.Post("/rest/v1/rpc/handle_device_installations_upsertion", bearer(session["access_token"]),
                            R"({"payload":{"device":{"id":"d"}}})", "application/json");
    // The function accepts the token but cannot store a device for an owner who does not exist, so
    // this is a conflict and not a refused login.
    EXPECT_EQ(upsert->status, 409);
    // The function takes no arguments, so a call with one matches no function and is a 404. The
    // count below shows that the remaining user, whose valid token was used, was not deleted by
    // it.
    auto withArgs = http.Post("/rest/v1/rpc/handle_user_deletion", bearer(keep["access_token"]), R"({"x":1})",
                              "application/json");
    EXPECT_EQ(withArgs->status, 404);
    EXPECT_EQ(backend.users().size(), 1u);
}

}  // namespace
