#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "ClientTestSupport.hpp"
#include "support/Gate.hpp"

namespace {

using namespace supabasetest;
using supabase::AuthChangeEvent;
using supabase::HttpRequest;
using supabase::HttpResponse;
using vctest::FakeHttpTransport;

using vctest::Gate;

TEST(AuthConcurrencyTest, ConcurrentRefreshesOfOneTokenShareOneRequest) {
    FakeBackend backend;
    backend.signIn();
    auto events = backend.auth().authStateChanges();
    Gate gate;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest&) {
        gate.arrive();
        return FakeHttpTransport::json(200, sessionJson("access-2", "refresh-2", kNow + 3600));
    });

    auto first = std::async(std::launch::async, [&] { return backend.auth().refreshSession("refresh-1"); });
    gate.waitForArrivals(1);
    std::vector<std::future<supabase::Session>> others;
    for (int i = 0; i < 7; ++i) {
        others.push_back(std::async(std::launch::async, [&] { return backend.auth().refreshSession("refresh-1"); }));
    }
    gate.open();

    EXPECT_EQ(first.get().refreshToken, "refresh-2");
    for (auto& other : others) {
        EXPECT_EQ(other.get().refreshToken, "refresh-2");
    }
    EXPECT_EQ(gate.arrived(), 1);
    EXPECT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
    std::vector<AuthChangeEvent> seen;
    while (auto change = events->tryNext()) seen.push_back(change->event);
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::tokenRefreshed}));
}

TEST(AuthConcurrencyTest, ConcurrentRefreshersShareTheFailureToo) {
    FakeBackend backend;
    backend.signIn();
    Gate gate;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest&) {
        gate.arrive();
        return FakeHttpTransport::json(400, {{"code", "refresh_token_already_used"}, {"message", "Already Used"}});
    });
    auto first = std::async(std::launch::async, [&] { return backend.auth().refreshSession("refresh-1"); });
    gate.waitForArrivals(1);
    auto second = std::async(std::launch::async, [&] { return backend.auth().refreshSession("refresh-1"); });
    gate.open();
    EXPECT_THROW(first.get(), supabase::AuthError);
    // The second either shared the failed request or, arriving after it, made
    // its own against a session that is gone: both refuse.
    EXPECT_THROW(second.get(), supabase::AuthError);
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(AuthConcurrencyTest, RefreshesOfDifferentTokensRunSideBySide) {
    FakeBackend backend;
    Gate gate;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest& request) {
        gate.arrive();
        auto token = nlohmann::json::parse(request.body)["refresh_token"].get<std::string>();
        return FakeHttpTransport::json(200, sessionJson("access-of-" + token, "next-" + token, kNow + 3600));
    });
    auto a = std::async(std::launch::async, [&] { return backend.auth().refreshSession("token-a"); });
    auto b = std::async(std::launch::async, [&] { return backend.auth().refreshSession("token-b"); });
    gate.waitForArrivals(2);  // both requests are out at once: neither waited for the other
    gate.open();
    EXPECT_EQ(a.get().refreshToken, "next-token-a");
    EXPECT_EQ(b.get().refreshToken, "next-token-b");
}

TEST(AuthConcurrencyTest, AListenerThreadSeesEveryChangeInOrder) {
    FakeBackend backend;
    auto stream = backend.auth().authStateChanges();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AuthChangeEvent> seen;
    std::jthread listener([&](std::stop_token stop) {
        for (const auto& change : stream->events(stop)) {
            std::lock_guard lock(mutex);
            seen.push_back(change.event);
            changed.notify_all();
        }
    });

    backend.signIn();
    backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 3600));
    backend.auth().refreshSession();
    backend.transport->on("POST", "/auth/v1/logout", [](const HttpRequest&) { return HttpResponse{204, {}, ""}; });
    backend.auth().signOut();

    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return seen.size() == 4; });
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn,
                                 AuthChangeEvent::tokenRefreshed, AuthChangeEvent::signedOut}));
    lock.unlock();
    listener.request_stop();
    listener.join();
}

TEST(AuthConcurrencyTest, AStopRequestEndsAWaitingListener) {
    FakeBackend backend;
    auto stream = backend.auth().authStateChanges();
    stream->tryNext();
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return stream->next(stop.get_token()); });
    stop.request_stop();
    EXPECT_FALSE(waiting.get());
}

TEST(AuthConcurrencyTest, ChangesFromManyThreadsArriveInTheOrderTheyHappened) {
    FakeBackend backend;
    backend.transport->on("POST", "/auth/v1/token", [](const HttpRequest& request) {
        auto token = nlohmann::json::parse(request.body)["refresh_token"].get<std::string>();
        return FakeHttpTransport::json(200, sessionJson("access-of-" + token, "next-" + token, kNow + 3600));
    });
    auto stream = backend.auth().authStateChanges();
    {
        std::vector<std::jthread> refreshers;
        for (int i = 0; i < 8; ++i) {
            refreshers.emplace_back([&, i] { backend.auth().refreshSession("token-" + std::to_string(i)); });
        }
    }
    std::vector<supabase::AuthStateChange> changes;
    while (auto change = stream->tryNext()) changes.push_back(*change);
    ASSERT_EQ(changes.size(), 9u);
    // The last change reported is the session the client ended up holding.
    EXPECT_EQ(changes.back().session->accessToken, backend.auth().currentSession()->accessToken);
}

}  // namespace
