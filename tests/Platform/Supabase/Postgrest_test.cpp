/*
 * Checks how PostgREST calls become HTTP requests and how the answers become values or exceptions.
 * A chain starts at from() or rpc(), on the client or on a schema, gathers its filters and
 * options, and sends the request on execute(). The tests read that request back from the fake
 * transport and compare URL, headers and body literally. A refusing status surfaces as
 * PostgrestError, while a successful body that cannot be parsed or converted surfaces as
 * DecodingError.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.hpp"
#include "Supabase/PostgrestError.hpp"

namespace {

using namespace supabasetest;
using supabase::HttpRequest;
using supabase::HttpResponse;
using vctest::FakeHttpTransport;

struct Row {
    std::string id;
    int rank = 0;
};
// Found by argument-dependent lookup when decoded<std::vector<Row>>() converts the rows, so it has
// to stay in Row's namespace. A missing key or a wrong type throws.
void from_json(const nlohmann::json& json, Row& row) {
    json.at("id").get_to(row.id);
    json.at("rank").get_to(row.rank);
}

TEST(PostgrestTest, ReadBuildsFiltersOrderAndRangeIntoTheQuery) {
    FakeBackend backend;
    // The total comes after the slash in Content-Range: "20-20/57" gives a count of 57 although
    // the body holds a single row.
    backend.transport->respond("GET", "/rest/v1/devices", 200, nlohmann::json::array({{{"id", "a"}, {"rank", 1}}}),
                               {{"Content-Range", "20-20/57"}});

    auto response = backend.client->schema("vel_user_core")
                        .from("devices")
                        .select("id, rank", false, supabase::CountOption::exact)
                        .eq("user_id", "u 1+2")
                        .eq("active", true)
                        .in("status", {"a", "b,c", "say \"hi\""})
                        .order("rank", false)
                        .order("id")
                        .range(20, 39)
                        .execute();

    auto sent = backend.transport->requests().at(0);
    // The space in the column list is dropped, and "+" is sent as %2B so that it cannot be read as
    // a space. In the in-list "a" stays bare, "b,c" is quoted because of its comma, and inner
    // quotes are escaped with a backslash. Both order() calls share one parameter. The range
    // includes both ends, so 20 to 39 becomes offset 20 and limit 39 - 20 + 1 = 20.
    EXPECT_EQ(sent.url,
              "http://127.0.0.1:54321/rest/v1/devices?select=id,rank&user_id=eq.u%201%2B2&active=eq.true"
              "&status=in.(a,%22b,c%22,%22say%20%5C%22hi%5C%22%22)&order=rank.desc.nullslast,id.asc.nullslast"
              "&offset=20&limit=20");
    EXPECT_EQ(supabase::headerValue(sent.headers, "Accept-Profile"), "vel_user_core");
    // Reads name their schema in Accept-Profile and writes name it in Content-Profile.
    EXPECT_FALSE(supabase::headerValue(sent.headers, "Content-Profile"));
    EXPECT_EQ(supabase::headerValue(sent.headers, "Prefer"), "count=exact");
    EXPECT_EQ(response.count, 57);
    auto rows = response.decoded<std::vector<Row>>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "a");
    // The rows are objects and cannot become strings. The failed conversion surfaces as the
    // client's own error type, not as one of the JSON library.
    EXPECT_THROW(response.decoded<std::vector<std::string>>(), supabase::DecodingError);
}

TEST(PostgrestTest, RequestsCarryTheSessionTokenOnceSignedIn) {
    FakeBackend backend;
    backend.transport->respond("GET", "/rest/v1/t", 200, nlohmann::json::array());
    backend.client->from("t").select().execute();
    backend.signIn();
    backend.client->from("t").select().execute();
    auto sent = backend.transport->requestsTo("GET", "/rest/v1/t");
    // Without a session the API key doubles as the bearer token. After signing in only
    // Authorization changes, and apikey keeps the key.
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Accept-Profile"), "public");
    EXPECT_EQ(supabase::headerValue(sent[1].headers, "Authorization"), "Bearer access-1");
    EXPECT_EQ(supabase::headerValue(sent[1].headers, "apikey"), kKey);
}

// The clock moves to ten seconds before kNow + 3600. That is close enough to the expiry for
// execute() to fetch a new session first and send the query with its token.
TEST(PostgrestTest, AnExpiringSessionIsRefreshedBeforeTheRequest) {
    FakeBackend backend;
    backend.signIn();
    *backend.clock = kNow + 3600 - 10;
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 7200));
    backend.transport->respond("GET", "/rest/v1/t", 200, nlohmann::json::array());
    backend.client->from("t").select().execute();
    EXPECT_EQ(supabase::headerValue(backend.transport->requestsTo("GET", "/rest/v1/t").at(0).headers, "Authorization"),
              "Bearer access-2");
}

TEST(PostgrestTest, WritesUseContentProfileAndPrefer) {
    FakeBackend backend;
    backend.transport->on("POST", "/rest/v1/items", [](const HttpRequest&) { return HttpResponse{201, {}, ""}; });
    backend.transport->on("DELETE", "/rest/v1/items", [](const HttpRequest&) { return HttpResponse{204, {}, ""}; });
    // One query object serves four writes, so options must not leak between them: the delete URL
    // has no on_conflict left over from the first upsert.
    auto query = backend.client->schema("tools").from("items");

    auto inserted = query.insert({{"id", "1"}}).execute();
    query.upsert(nlohmann::json::array({{{"id", "1"}}}), std::string("id")).execute();
    // The final true asks for duplicates to be ignored instead of merged, and minimal replaces the
    // default return=representation.
    query.upsert({{"id", "1"}}, std::nullopt, supabase::PostgrestReturningOptions::minimal, std::nullopt, true).execute();
    query.delete_().eq("id", 1).execute();

    auto sent = backend.transport->requests();
    ASSERT_EQ(sent.size(), 4u);
    // An empty body on success reads as JSON null and is not a decoding error.
    EXPECT_TRUE(inserted.value.is_null());
    EXPECT_EQ(sent[0].body, R"({"id":"1"})");
    // An insert without a returning option sends no Prefer header, whereas upsert and delete ask
    // for the representation by default.
    EXPECT_FALSE(supabase::headerValue(sent[0].headers, "Prefer"));
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Content-Profile"), "tools");
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Content-Type"), "application/json");
    EXPECT_EQ(sent[1].url, "http://127.0.0.1:54321/rest/v1/items?on_conflict=id");
    EXPECT_EQ(supabase::headerValue(sent[1].headers, "Prefer"), "resolution=merge-duplicates,return=representation");
    EXPECT_EQ(supabase::headerValue(sent[2].headers, "Prefer"), "resolution=ignore-duplicates,return=minimal");
    EXPECT_EQ(sent[3].url, "http://127.0.0.1:54321/rest/v1/items?id=eq.1");
    EXPECT_EQ(supabase::headerValue(sent[3].headers, "Prefer"), "return=representation");
}

TEST(PostgrestTest, RpcPostsItsArgumentsOrAnEmptyObject) {
    FakeBackend backend;
    backend.transport->on("POST", "/rest/v1/rpc/handle_user_deletion", [](const HttpRequest&) { return HttpResponse{204, {}, ""}; });
    // The function answers with a bare number, so the value does not have to be an object or an
    // array.
    backend.transport->respond("POST", "/rest/v1/rpc/handle_device_installations_upsertion", 200, 7);

    auto none = backend.client->rpc("handle_user_deletion").execute();
    auto scalar = backend.client->rpc("handle_device_installations_upsertion", {{"payload", {{"id", "x"}}}}).execute();

    auto sent = backend.transport->requests();
    // A call without arguments still posts a JSON object, so the body is "{}" and not empty.
    EXPECT_EQ(sent[0].body, "{}");
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Content-Type"), "application/json");
    EXPECT_EQ(supabase::headerValue(sent[0].headers, "Content-Profile"), "public");
    EXPECT_TRUE(none.value.is_null());
    EXPECT_EQ(none.status, 204);
    EXPECT_EQ(sent[1].body, R"({"payload":{"id":"x"}})");
    EXPECT_EQ(scalar.value, 7);
}

TEST(PostgrestTest, RefusalsBecomePostgrestErrors) {
    struct Case {
        const char* name;
        HttpResponse response;
        int status;
        // Stays empty when the body is not JSON, because there is no code to read.
        std::optional<std::string> code;
        std::string message;
    };
    // The code and message come from the body when it is JSON, and a null details field does no
    // harm. For plain text the message is built from the status, so "upstream down" becomes "HTTP
    // 503".
    const std::vector<Case> cases = {
        {"PostgREST body", FakeHttpTransport::json(404, {{"code", "PGRST205"}, {"message", "Could not find the table"}, {"details", nullptr}, {"hint", "Perhaps you meant"}}),
         404, "PGRST205", "Could not find the table"},
        {"RAISE", FakeHttpTransport::json(400, {{"code", "P0001"}, {"message", "no payload"}}), 400, "P0001", "no payload"},
        {"not json", HttpResponse{503, {}, "upstream down"}, 503, std::nullopt, "HTTP 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        backend.transport->on("GET", "/rest/v1/t", [&](const HttpRequest&) { return c.response; });
        try {
            backend.client->from("t").select().execute();
            FAIL();
        } catch (const supabase::PostgrestError& error) {
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(PostgrestTest, ASuccessThatIsNotJsonIsADecodingError) {
    FakeBackend backend;
    // The status is fine, so the failure comes from parsing and must not be reported as a
    // PostgrestError.
    backend.transport->on("GET", "/rest/v1/t", [](const HttpRequest&) { return HttpResponse{200, {}, "<html>"}; });
    EXPECT_THROW(backend.client->from("t").select().execute(), supabase::DecodingError);
}

}  // namespace
