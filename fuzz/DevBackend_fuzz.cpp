// The devbackend's request bodies and query strings, over HTTP to an
// in-process server (as tests and the demo use it). The first byte picks the
// route; the rest is "<query string>\n<body>". The server must answer every
// request, and the control API must still answer afterwards.
#include <httplib.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "tools/devbackend/Server.hpp"

namespace {

// Lives across inputs, so what one input stores is still there for the next until reset runs. A
// failure can therefore depend on earlier inputs as well as on the last one.
struct Backend {
    std::unique_ptr<devbackend::Server> server;
    std::unique_ptr<httplib::Client> client;
    std::string accessToken;
    int requests = 0;

    // The order matters: the client needs the port of the started server, and reset needs the
    // client. Keep-alive lets successive inputs reuse a connection instead of opening one per
    // request.
    Backend() {
        devbackend::Settings settings;
        settings.workerThreads = 4;
        server = std::make_unique<devbackend::Server>(settings);
        server->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_read_timeout(30, 0);
        reset();
    }

    httplib::Headers headers(const std::string& schema = "public") const {
        return {{"apikey", server->settings().anonKey},
                {"Authorization", "Bearer " + (accessToken.empty() ? server->settings().anonKey : accessToken)},
                {"Accept-Profile", schema},
                {"Content-Profile", schema}};
    }

    httplib::Headers admin() const { return {{"x-admin-key", server->settings().adminKey}}; }

    // A fresh state: one signed-in user and a table with rows to filter.
    void reset() {
        client->Post("/admin/v1/reset", admin(), "", "application/json");
        auto signup = client->Post("/auth/v1/signup", headers(), "{}", "application/json");
        // The result converts to false when no response came, so it is tested before the status is
        // read.
        vcfuzz::check(signup && signup->status == 200, "anonymous sign-up failed");
        accessToken = nlohmann::json::parse(signup->body)["access_token"];
        // The rows vary what a filter can meet: a null note, a missing price, a negative count,
        // non-ASCII text, and punctuation that PostgREST-style filters also use. 9007199254740993
        // is 2^53 + 1, which a double can't hold exactly.
        const nlohmann::json rows = {
            {{"id", "1"}, {"name", "alpha beta"}, {"count", 3}, {"price", 1.5}, {"note", nullptr}},
            {{"id", "2"}, {"name", "Gamma"}, {"count", -7}, {"price", 0}, {"note", "x,y"}},
            {{"id", "3"}, {"name", "\u00e9t\u00e9 (summer)"}, {"count", 9007199254740993}, {"note", "a.b"}},
        };
        auto seeded = client->Post("/admin/v1/rows/public/items", admin(), rows.dump(), "application/json");
        vcfuzz::check(seeded && seeded->status < 300, "seeding rows failed");
    }
};

// Created on the first non-empty input and never deleted, so later inputs skip the server start.
Backend& backend() {
    static auto* instance = new Backend();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    auto& b = backend();
    const std::string rest(vcfuzz::text(data + 1, size - 1));
    // For example, a first byte of 2 followed by "select=id" and a newline becomes a GET of
    // /rest/v1/items?select=id with an empty body. Without a newline, the whole rest is the query.
    const auto newline = rest.find('\n');
    const std::string query = rest.substr(0, newline);
    const std::string body = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
    const std::string withQuery = query.empty() ? std::string() : "?" + query;
    auto& client = *b.client;
    auto send = [&]() -> httplib::Result {
        // The remainder runs from 0 to 8, with 8 going to the default route, so bytes 2, 11 and 20
        // pick the same one. The GET and DELETE routes don't send the body.
        switch (data[0] % 9) {
            case 0: return client.Post("/auth/v1/signup" + withQuery, b.headers(), body, "application/json");
            case 1: return client.Post("/auth/v1/token" + withQuery, b.headers(), body, "application/json");
            case 2: return client.Get("/rest/v1/items" + withQuery, b.headers());
            case 3: return client.Post("/rest/v1/items" + withQuery, b.headers(), body, "application/json");
            case 4: return client.Patch("/rest/v1/items" + withQuery, b.headers(), body, "application/json");
            case 5: return client.Delete("/rest/v1/items" + withQuery, b.headers());
            case 6:
                return client.Post("/rest/v1/rpc/handle_device_installations_upsertion" + withQuery, b.headers(), body,
                                   "application/json");
            case 7:
                return client.Post("/storage/v1/object/sign/bucket/path" + withQuery, b.headers(), body,
                                   "application/json");
            default: return client.Get("/auth/v1/authorize" + withQuery, b.headers());
        }
    };
    const httplib::Result result = send();
    // An error status still counts as an answer; only a request that got no response fails here.
    vcfuzz::check(static_cast<bool>(result), "the devbackend answered nothing");
    // Rows, users and the request log grow with every input: start afresh now and then.
    if (++b.requests % 2000 == 0) {
        b.reset();
    }
    return 0;
}
