// Anonymous sign-in followed by a refresh, through the backend client and
// through raw libcurl doing the same two requests (and through the client's
// transport alone), against one local backend.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Supabase/CurlHttpTransport.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "tools/devbackend/Server.hpp"

namespace {

// Starts the server on the first call only: a function-local static runs its initializer once, and
// later calls return the same server. It is held by a plain pointer and not destroyed, so no
// shutdown runs during static destruction. The benchmarks call this before their timed loops,
// which keeps the start-up cost out of the figures.
devbackend::Server& backend() {
    static devbackend::Server* server = [] {
        auto* s = new devbackend::Server();
        s->start();
        return s;
    }();
    return *server;
}

// Client and transport are built once, outside the loop, so only the sign-in and the refresh are
// timed. Each iteration signs in anew, and the refresh then works on the session that sign-in left
// in the client.
void BM_ClientSignInAndRefresh(benchmark::State& state) {
    supabase::SupabaseClientOptions options;
    options.global.transport = std::make_shared<supabase::CurlHttpTransport>();
    supabase::SupabaseClient client(backend().url(), backend().settings().anonKey, options);
    for (auto _ : state) {
        client.auth().signInAnonymously(nlohmann::json{{"platform", "linux"}});
        benchmark::DoNotOptimize(client.auth().refreshSession());
    }
}

// libcurl may call this several times for one response, so it appends instead of assigning. It
// must return the full byte count, because libcurl takes a different number as a write error and
// aborts the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::string post(CURL* curl, curl_slist* headers, const std::string& url, const std::string& body) {
    std::string response;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer here and does not copy the body, so `body` must outlive
    // curl_easy_perform. Setting this option also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_perform(curl);
    return response;
}

void BM_RawCurlSignInAndRefresh(benchmark::State& state) {
    const std::string key = backend().settings().anonKey;
    const std::string base = backend().url() + "/auth/v1/";
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // "Expect:" with nothing after the colon tells libcurl to leave that header out, so no request
    // waits for a "100 Continue" answer.
    for (const std::string& line : {"apikey: " + key, "Authorization: Bearer " + key,
                                    std::string("Content-Type: application/json"), std::string("Expect:")}) {
        // curl_slist_append copies the text, so the temporary strings may go away after the loop.
        headers = curl_slist_append(headers, line.c_str());
    }
    for (auto _ : state) {
        auto signUp = nlohmann::json::parse(
            post(curl, headers, base + "signup", R"({"data":{"platform":"linux"},"gotrue_meta_security":{}})"));
        // The refresh needs the token from the sign-up reply just parsed, so the two requests
        // can't be reordered or run side by side.
        auto refreshBody = nlohmann::json{{"refresh_token", signUp["refresh_token"]}}.dump();
        benchmark::DoNotOptimize(
            nlohmann::json::parse(post(curl, headers, base + "token?grant_type=refresh_token", refreshBody)));
    }
    // The handle refers to this list without owning it, so it is freed only after the last
    // transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

// The same two requests through the client's transport alone: what of the
// client's figure is the transport, and what is the client's own work.
void BM_TransportSignInAndRefresh(benchmark::State& state) {
    const std::string key = backend().settings().anonKey;
    const std::string base = backend().url() + "/auth/v1/";
    supabase::CurlHttpTransport transport;
    supabase::HttpRequest request;
    request.method = "POST";
    request.headers = {{"apikey", key}, {"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    request.timeout = std::chrono::seconds(10);
    for (auto _ : state) {
        // The request object is reused, and only the URL and body change between the two sends.
        // Both must be set again on each pass, since the refresh has overwritten them.
        request.url = base + "signup";
        request.body = R"({"data":{"platform":"linux"},"gotrue_meta_security":{}})";
        auto signUp = nlohmann::json::parse(transport.send(request).body);
        request.url = base + "token?grant_type=refresh_token";
        request.body = nlohmann::json{{"refresh_token", signUp["refresh_token"]}}.dump();
        benchmark::DoNotOptimize(nlohmann::json::parse(transport.send(request).body));
    }
}
BENCHMARK(BM_TransportSignInAndRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientSignInAndRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCurlSignInAndRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
