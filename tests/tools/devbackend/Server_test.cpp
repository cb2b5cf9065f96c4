#include "BackendClient.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <optional>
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

// The server's end of an accepted connection from this process: the socket
// whose own port is the server's and whose peer is not the listener.
std::optional<int> acceptedSocket(int serverPort) {
    std::optional<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    while (auto entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET) continue;
        if (ntohs(local.sin_port) != serverPort) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        found = fd;
        break;
    }
    closedir(dir);
    return found;
}

TEST(DevBackendServer, AnswersGoOutWithoutWaitingForTheClientsAcknowledgement) {
    // With Nagle's algorithm on, an answer written in two pieces (head, then
    // body) holds its second piece until the client acknowledges the first,
    // which a client delays by up to 40 ms on every reused connection.
    DevBackend backend;
    auto c = client(backend);
    c.set_keep_alive(true);
    ASSERT_EQ(c.Post("/auth/v1/signup", "{}", "application/json")->status, 200);
    auto port = std::stoi(backend.url().substr(backend.url().rfind(':') + 1));
    auto fd = acceptedSocket(port);
    ASSERT_TRUE(fd) << "the keep-alive connection is still open";
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

TEST(DevBackendServer, StopsWhileConnectionsAreOpen) {
    auto backend = std::make_unique<DevBackend>();
    // Each kept-alive connection holds a thread of its own while it waits.
    std::vector<httplib::Client> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(client(*backend));
        clients.back().set_keep_alive(true);
        ASSERT_EQ(clients.back().Post("/auth/v1/signup", "{}", "application/json")->status, 200);
    }
    // The keep-alive connections are still open; stopping must not wait for
    // their idle timeout.
    auto start = std::chrono::steady_clock::now();
    backend.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
