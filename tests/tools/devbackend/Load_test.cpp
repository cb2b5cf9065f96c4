#include "BackendClient.hpp"
#include "support/Gate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

TEST(DevBackendLoad, TwoHundredKeepAliveClientsAreAllServedWhileAllStayConnected) {
    // Every client keeps its connection open until all have finished, so no
    // client's turn can depend on another one hanging up.
    constexpr int kClients = 200;
    constexpr int kRequests = 20;
    // Generous against the goal (1 s) so that a loaded machine or a
    // sanitizer build cannot fail it; a server that serves only as many
    // connections as it has workers misses it by whole idle timeouts.
    constexpr auto kFirstAnswerDeadline = 5s;
    DevBackend backend;
    backend.seedRows("public", "notes", json::array({{{"id", "n1"}, {"text", "hello"}}}));

    struct Outcome {
        int answered = 0;
        std::vector<double> millis;  // the first is the connection's first answer, connect included
    };
    std::vector<Outcome> outcomes(kClients);
    // Every wait below ends: each client's requests end in an answer or in
    // its read timeout.
    vctest::Gate go, done;
    Clock::time_point start;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            auto c = client(backend);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            go.arrive();
            auto sent = start;
            for (int r = 0; r < kRequests; ++r) {
                auto result = c.Get("/rest/v1/notes?id=eq.n1");
                auto now = Clock::now();
                if (!result || result->status != 200 || body(result).size() != 1) break;
                ++outcomes[i].answered;
                outcomes[i].millis.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
                sent = now;
            }
            done.arrive();
        });
    }
    go.waitForArrivals(kClients);
    start = Clock::now();
    go.open();
    done.waitForArrivals(kClients);
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    done.open();
    for (auto& thread : clients) thread.join();

    std::vector<double> first, all;
    int lateFirstAnswers = 0, lost = 0;
    for (const auto& outcome : outcomes) {
        lost += kRequests - outcome.answered;
        if (outcome.millis.empty()) continue;
        first.push_back(outcome.millis.front());
        if (outcome.millis.front() > std::chrono::duration<double, std::milli>(kFirstAnswerDeadline).count()) {
            ++lateFirstAnswers;
        }
        all.insert(all.end(), outcome.millis.begin(), outcome.millis.end());
    }
    EXPECT_EQ(lost, 0) << "requests without a 200 answer";
    EXPECT_EQ(first.size(), static_cast<std::size_t>(kClients)) << "clients never answered";
    EXPECT_EQ(lateFirstAnswers, 0) << "first answers later than the deadline";
    auto log = backend.requestLog();
    auto logged = std::count_if(log.begin(), log.end(), [](const json& entry) {
        return entry["path"] == "/rest/v1/notes" && entry["status"] == 200;
    });
    EXPECT_EQ(logged, kClients * kRequests);

    // The figures are reported, not asserted: they measure the machine as
    // much as the server.
    auto report = [&](const char* name, const std::vector<double>& values) {
        std::cout << name << ": p50 " << percentile(values, 0.5) << " ms, p99 " << percentile(values, 0.99)
                  << " ms, max " << percentile(values, 1.0) << " ms over " << values.size() << " answers\n";
        RecordProperty(std::string(name) + "_p99_ms", std::to_string(percentile(values, 0.99)));
    };
    report("first_answer", first);
    report("every_answer", all);
    std::cout << "answers_per_second: " << static_cast<double>(all.size()) / elapsed << "\n";
}

}  // namespace
