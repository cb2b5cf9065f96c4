/*
 * Covers what belongs to the client as a whole: joining and validating the base URL, global
 * headers, options, and keeping secrets out of errors and logs. Most tests build a client or a
 * FakeBackend with chosen options, run one query and look at the recorded request. The last test
 * instead provokes a series of failures on one signed-in backend and searches the collected texts
 * for each secret used along the way.
 */
#include "Supabase/SupabaseClient.hpp"

#include <gtest/gtest.h>

#include "ClientTestSupport.hpp"
#include "Supabase/Redaction.hpp"

namespace {

using namespace supabasetest;
using supabase::HttpRequest;
using supabase::HttpResponse;

TEST(SupabaseClientTest, BaseURLsJoinWithoutDoubleOrMissingSlashes) {
    // Trailing slashes are trimmed however many there are, and a path in the base is kept: "/base"
    // and "/base/" both lead to /base/rest/v1/t.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:54321", "http://127.0.0.1:54321/rest/v1/t"},
        {"http://127.0.0.1:54321/", "http://127.0.0.1:54321/rest/v1/t"},
        {"http://127.0.0.1:54321//", "http://127.0.0.1:54321/rest/v1/t"},
        {"https://proxy.example/base/", "https://proxy.example/base/rest/v1/t"},
        {"https://proxy.example/base", "https://proxy.example/base/rest/v1/t"},
    };
    for (const auto& [base, expected] : cases) {
        SCOPED_TRACE(base);
        auto transport = std::make_shared<vctest::FakeHttpTransport>();
        supabase::SupabaseClientOptions options;
        // The client is built by hand around its own transport, because the base URL has to differ
        // from case to case.
        options.global.transport = transport;
        supabase::SupabaseClient client(base, kKey, options);
        // No route is registered, so the call may well fail. That does not matter here, since the
        // request is recorded either way and only its URL is examined.
        try {
            client.from("t").select().execute();
        } catch (const std::exception&) {
        }
        // select() without arguments asks for all columns, which adds "?select=*".
        EXPECT_EQ(transport->requests().at(0).url, expected + "?select=*");
    }
}

TEST(SupabaseClientTest, RefusesWhatIsNotAnHttpURLOrAnEmptyKey) {
    // Among these are an empty text, a missing scheme, a scheme other than http or https, and a
    // missing host. A query or a fragment is refused too, since paths are appended to the base and
    // would end up behind it.
    for (const char* url : {"", "127.0.0.1:54321", "ftp://host", "http://", "http://h/?x=1", "http://h/#f", "nonsense"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(supabase::SupabaseClient(url, kKey), supabase::ConfigurationError);
    }
    // The URL is valid here, so the empty key alone causes the refusal.
    EXPECT_THROW(supabase::SupabaseClient("http://h", ""), supabase::ConfigurationError);
}

TEST(SupabaseClientTest, GlobalHeadersAreSentButCannotReplaceTheKeyOrToken) {
    supabase::SupabaseClientOptions options;
    // Headers of the caller's own pass through, but apikey and Authorization are set by the client
    // and win over entries with the same name.
    options.global.headers = {{"X-App", "velora"}, {"apikey", "spoofed"}, {"Authorization", "Bearer spoofed"}};
    FakeBackend backend(options);
    backend.transport->respond("GET", "/rest/v1/t", 200, nlohmann::json::array());
    backend.client->from("t").select().execute();
    auto sent = backend.transport->requests().at(0);
    EXPECT_EQ(supabase::headerValue(sent.headers, "X-App"), "velora");
    EXPECT_EQ(supabase::headerValue(sent.headers, "apikey"), kKey);
    // Nobody is signed in, so the bearer token is the key itself.
    EXPECT_EQ(supabase::headerValue(sent.headers, "Authorization"), std::string("Bearer ") + kKey);
    EXPECT_TRUE(supabase::headerValue(sent.headers, "X-Client-Info"));
}

TEST(SupabaseClientTest, OptionsKeepTheirValues) {
    supabase::SupabaseClientOptions options;
    options.db.schema = "vel_user_core";
    options.realtime.heartbeatInterval = std::chrono::seconds(25);
    options.realtime.protocolVersion = supabase::RealtimeProtocolVersion::v2;
    FakeBackend backend(options);
    EXPECT_EQ(backend.client->options().db.schema, "vel_user_core");
    EXPECT_EQ(backend.client->options().realtime.protocolVersion, supabase::RealtimeProtocolVersion::v2);
    // Not set above, so this is the default. Changing neighbouring options must leave it alone.
    EXPECT_EQ(backend.client->options().realtime.maxRetryAttempts, 5);
    backend.transport->respond("GET", "/rest/v1/t", 200, nlohmann::json::array());
    backend.client->from("t").select().execute();
    // A query that does not name a schema takes the one from the options instead of "public".
    EXPECT_EQ(supabase::headerValue(backend.transport->requests().at(0).headers, "Accept-Profile"), "vel_user_core");
}

TEST(RedactionTest, URLsKeepTheirShapeButNoValues) {
    // A value turns into an ellipsis, an empty value stays empty so that the parameter remains
    // visible, and the fragment is dropped altogether.
    EXPECT_EQ(supabase::redaction::url("http://h:1/storage/v1/object/sign/b/p?token=abc.def&download=#frag"),
              "http://h:1/storage/v1/object/sign/b/p?token=\u2026&download=");
    EXPECT_EQ(supabase::redaction::url("co.velora.user-management://login-callback/?code=123"),
              "co.velora.user-management://login-callback/?code=\u2026");
    // Text that is not a URL is replaced as a whole, so none of it can slip through.
    EXPECT_EQ(supabase::redaction::url("no url"), "(invalid URL)");
    // Three parts joined by dots and starting with eyJ count as a token. A lone "eyJ" is kept, so
    // ordinary words are not swallowed.
    EXPECT_EQ(supabase::redaction::scrubTokens("a eyJx.eyJy.z b eyJ c"), "a [redacted] b eyJ c");
}

// Everything the client says about its work, in errors and log lines, for a
// run of calls that succeed and fail in every way it knows.
TEST(SupabaseClientTest, NoTokenKeyOrBodyReachesAnErrorOrALogLine) {
    FakeBackend backend;
    // Needs the real shape of a JWT, because that shape is what the scrubbing recognises.
    const std::string access = makeJwt({{"sub", "u"}, {"exp", kNow + 3600}, {"secret", "claim"}});
    const std::string refresh = "refresh-secret-8d2k";
    backend.transport->respond("POST", "/auth/v1/signup", 200, sessionJson(access, refresh, kNow + 3600));
    std::vector<std::string> texts;
    // Collects both texts of an error, as either could end up in front of a user or in a log. Only
    // foundation::Error is caught, so an exception of another type fails the test.
    auto attempt = [&](auto&& call) {
        try {
            call();
        } catch (const foundation::Error& error) {
            texts.push_back(error.description());
            texts.push_back(error.localizedDescription());
        }
    };

    // Runs outside attempt() because it has to succeed: it supplies the access and refresh tokens
    // that later calls could leak.
    backend.auth().signInAnonymously(nlohmann::json{{"device_id", "body-secret-device"}});
    // The server repeats the token in its own message, so leaving secrets out of the client's
    // wording is not enough and foreign text has to be scrubbed as well.
    backend.transport->respond("GET", "/rest/v1/t", 401,
                               {{"code", "PGRST301"}, {"message", "JWT " + access + " rejected"}});
    attempt([&] { backend.client->from("t").select().eq("secret_col", "filter-secret").execute(); });
    // The return type is spelled out because the body only throws, and a deduced type would be
    // void.
    backend.transport->on("POST", "/storage/v1/object/sign/b/p", [](const HttpRequest&) -> HttpResponse {
        throw supabase::TransportError(supabase::TransportError::Kind::timedOut, "Timeout was reached");
    });
    attempt([&] { backend.client->storage().from("b").createSignedURL("p", 60); });
    backend.transport->respond("POST", "/auth/v1/token", 400,
                               {{"code", "refresh_token_already_used"}, {"message", "Invalid Refresh Token: Already Used"}});
    attempt([&] { backend.auth().refreshSession(); });
    // No flow was started, so this fails on the missing verifier, and the error must not quote the
    // code from the URL.
    attempt([&] { backend.auth().session("co.velora://cb/?code=secret-code-123"); });
    // The access token cannot be read as a JWT, while the refresh token passed with it is a real
    // secret that must stay out of the error.
    attempt([&] { backend.auth().setSession("not-a-jwt", refresh); });

    auto lines = backend.logger->lines();
    // Without log lines the search below would prove nothing about logging.
    ASSERT_FALSE(lines.empty());
    texts.insert(texts.end(), lines.begin(), lines.end());
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The word "Bearer" is on the list too, so an Authorization header may not appear even
        // with its token removed.
        for (const std::string& secret : {access, refresh, std::string(kKey), std::string("Bearer"),
                                          std::string("body-secret-device"), std::string("filter-secret"),
                                          std::string("secret-code-123")}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        }
    }
}

}  // namespace
