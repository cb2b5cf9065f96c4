#include "BackendClient.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

TEST(DevBackendServer, ParallelSignUpsAndRefreshChainsAllSucceed) {
    DevBackend backend;
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::set<std::string>> tokens(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto c = client(backend);
            for (int r = 0; r < kRounds; ++r) {
                auto signup = c.Post("/auth/v1/signup", "{}", "application/json");
                if (!signup || signup->status != 200) {
                    ++failures;
                    continue;
                }
                std::string rt = body(signup)["refresh_token"];
                tokens[t].insert(rt);
                for (int i = 0; i < 3; ++i) {
                    auto next = c.Post("/auth/v1/token?grant_type=refresh_token",
                                       json{{"refresh_token", rt}}.dump(), "application/json");
                    if (!next || next->status != 200) {
                        ++failures;
                        break;
                    }
                    rt = body(next)["refresh_token"];
                    tokens[t].insert(rt);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(backend.users().size(), static_cast<std::size_t>(kThreads * kRounds));
    std::set<std::string> all;
    for (const auto& set : tokens) all.insert(set.begin(), set.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRounds * 4)) << "every refresh token is distinct";
    EXPECT_EQ(backend.requestLog().size(), static_cast<std::size_t>(kThreads * kRounds * 4));
}

TEST(DevBackendServer, ConcurrentRefreshesOfOneTokenAllGetTheSameSuccessor) {
    // The store serialises refreshes: the first rotates, every later one
    // presents the immediate parent and gets the same current token back.
    DevBackend backend;
    auto session = signUp(backend);
    constexpr int kThreads = 6;
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto result = refresh(backend, session["refresh_token"]);
            if (result && result->status == 200) results[t] = body(result)["refresh_token"];
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& token : results) {
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(token, results[0]);
    }
    EXPECT_NE(results[0], session["refresh_token"]);
}

TEST(DevBackendServer, StopsWhileConnectionsAreOpen) {
    auto backend = std::make_unique<DevBackend>();
    auto c = client(*backend);
    c.set_keep_alive(true);
    ASSERT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);
    // The keep-alive connection is still open; stopping must not wait for
    // its idle timeout (5 s).
    auto start = std::chrono::steady_clock::now();
    backend.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
