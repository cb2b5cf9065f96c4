/*
 * Runs session refreshes from several threads against a fake backend and checks how many requests
 * go out, what each caller gets and which changes the auth stream reports. The handlers for the
 * token endpoint stand in for the server: a Gate or a condition variable holds an answer back
 * until the test has the other threads where it wants them. Requests are counted at the transport,
 * and time for the back-off tests is a clock the test sets by hand. Handlers run on the client's
 * threads, so what they share with the test body needs a lock or an order of calls that keeps them
 * apart.
 */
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
    // Opened after the sign-in, so the stream starts with initialSession and not with signedIn.
    auto events = backend.auth().authStateChanges();
    Gate gate;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest&) {
        gate.arrive();
        return FakeHttpTransport::json(200, sessionJson("access-2", "refresh-2", kNow + 3600));
    });

    auto first = std::async(std::launch::async, [&] { return backend.auth().refreshSession("refresh-1"); });
    // Makes sure the first refresh has its request out before the others start; otherwise any of
    // them could be the one that sends it.
    gate.waitForArrivals(1);
    std::vector<std::future<supabase::Session>> others;
    for (int i = 0; i < 7; ++i) {
        // Some of these may only run after the gate has opened and the token has been replaced.
        // They must still get refresh-2 and send nothing, so the checks hold for either timing.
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
    // Eight callers, but a single tokenRefreshed: the change is reported once per request, not
    // once per caller.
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
    // The server refused the token for good, so the session is dropped, not kept for another try.
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(AuthConcurrencyTest, RefreshesOfDifferentTokensRunSideBySide) {
    FakeBackend backend;
    Gate gate;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest& request) {
        gate.arrive();
        // Each answer is built from the token sent, so a mix-up between the two refreshes would
        // show in the results.
        auto token = nlohmann::json::parse(request.body)["refresh_token"].get<std::string>();
        return FakeHttpTransport::json(200, sessionJson("access-of-" + token, "next-" + token, kNow + 3600));
    });
    auto a = std::async(std::launch::async, [&] { return backend.auth().refreshSession("token-a"); });
    auto b = std::async(std::launch::async, [&] { return backend.auth().refreshSession("token-b"); });
    // If refreshes of different tokens queued up, the second request would wait for the first,
    // which is held at the gate, and this wait would not end.
    gate.waitForArrivals(2);  // both requests are out at once: neither waited for the other
    gate.open();
    EXPECT_EQ(a.get().refreshToken, "next-token-a");
    EXPECT_EQ(b.get().refreshToken, "next-token-b");
}

TEST(AuthConcurrencyTest, AListenerThreadSeesEveryChangeInOrder) {
    FakeBackend backend;
    auto stream = backend.auth().authStateChanges();
    // The mutex guards the list the listener fills and the main thread reads. All three objects
    // are declared before the thread, so they outlive it even if the test leaves early.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AuthChangeEvent> seen;
    std::jthread listener([&](std::stop_token stop) {
        // Waits for further changes until the stop token fires; it does not end merely because the
        // stream is empty for the moment.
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
    // The predicate is checked under the lock before waiting, so changes delivered before this
    // point are not missed.
    changed.wait(lock, [&] { return seen.size() == 4; });
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn,
                                 AuthChangeEvent::tokenRefreshed, AuthChangeEvent::signedOut}));
    // The listener takes this mutex for each change, so joining it while holding the lock could
    // hang both threads.
    lock.unlock();
    // Without the request the listener would stay waiting for a fifth change and the join would
    // not return.
    listener.request_stop();
    listener.join();
}

TEST(AuthConcurrencyTest, AStopRequestEndsAWaitingListener) {
    FakeBackend backend;
    auto stream = backend.auth().authStateChanges();
    // Takes the initial change out of the stream, so that the next call has nothing to return and
    // must wait.
    stream->tryNext();
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return stream->next(stop.get_token()); });
    // The stop may come before or after the other thread has begun to wait; the call has to end
    // with an empty result in both cases.
    stop.request_stop();
    EXPECT_FALSE(waiting.get());
}

TEST(AuthConcurrencyTest, ChangesFromManyThreadsArriveInTheOrderTheyHappened) {
    FakeBackend backend;
    // This handler can run on several threads at once, so it captures nothing and works only on
    // its own request.
    backend.transport->on("POST", "/auth/v1/token", [](const HttpRequest& request) {
        auto token = nlohmann::json::parse(request.body)["refresh_token"].get<std::string>();
        return FakeHttpTransport::json(200, sessionJson("access-of-" + token, "next-" + token, kNow + 3600));
    });
    auto stream = backend.auth().authStateChanges();
    {
        // Leaving the inner scope joins all eight threads, so every change has been made before
        // the stream is drained.
        std::vector<std::jthread> refreshers;
        for (int i = 0; i < 8; ++i) {
            refreshers.emplace_back([&, i] { backend.auth().refreshSession("token-" + std::to_string(i)); });
        }
    }
    std::vector<supabase::AuthStateChange> changes;
    while (auto change = stream->tryNext()) changes.push_back(*change);
    // One initial change plus eight refreshes; the tokens all differ, so none of the requests is
    // shared.
    ASSERT_EQ(changes.size(), 9u);
    // The last change reported is the session the client ended up holding.
    EXPECT_EQ(changes.back().session->accessToken, backend.auth().currentSession()->accessToken);
}

}  // namespace

namespace {

// Waits for the next change of `stream` that is `event`.
void waitForEvent(supabase::AuthStateChangeStream& stream, AuthChangeEvent event) {
    // Changes of other kinds are taken from the stream and dropped. The loop ends without a match
    // only when next() returns nothing, and that counts as a failure.
    while (auto change = stream.next()) {
        if (change->event == event) return;
    }
    ADD_FAILURE() << "the stream ended first";
}

}  // namespace

TEST(AuthConcurrencyTest, ARefreshOutlivingItsCallersStaysInFlightAndItsTokenIsNotSentAgain) {
    supabase::SupabaseClientOptions options;
    // Limits how long a caller waits, as the three timeouts below show. The request itself must be
    // given longer, since the handler waits for request.timeout and would otherwise give up too.
    options.global.requestTimeout = std::chrono::milliseconds(50);
    FakeBackend backend(options);
    // With only 10 s left, the old session is not handed out in place of a failure, so the callers
    // see the timeout.
    backend.transport->respond("POST", "/auth/v1/signup", 200, sessionJson("access-1", "refresh-1", kNow + 10));
    backend.auth().signInAnonymously();
    auto events = backend.auth().authStateChanges();
    // The server holds the refresh until the gate opens, as long as the
    // client keeps the request open; a client that gives up first (at the
    // request's timeout) no longer hears the answer, but the server still
    // rotates the token when it gets to it.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest& request) {
        std::unique_lock lock(mutex);
        if (!opened.wait_for(lock, request.timeout, [&] { return open; })) {
            throw supabase::TransportError(supabase::TransportError::Kind::timedOut, "timed out");
        }
        return FakeHttpTransport::json(200, sessionJson("access-2", "refresh-2", kNow + 3600));
    });

    // The second and third callers join the request the first one left behind; each gives up on
    // its own wait.
    for (int caller = 0; caller < 3; ++caller) {
        try {
            backend.auth().refreshSession();
            ADD_FAILURE() << "caller " << caller << " got an answer before the server gave one";
        } catch (const supabase::TransportError& error) {
            EXPECT_EQ(error.kind(), supabase::TransportError::Kind::timedOut);
        }
    }
    ASSERT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
    {
        // Changed under the lock the handler waits with, so the wake-up cannot fall between its
        // check and its wait.
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    // The refresh finishes on another thread. Waiting for its event makes sure the new session is
    // in place before it is examined.
    waitForEvent(*events, AuthChangeEvent::tokenRefreshed);

    // The old token is already spent. Asking for it again yields the session it was exchanged for,
    // without a second request.
    EXPECT_EQ(backend.auth().refreshSession("refresh-1").refreshToken, "refresh-2");
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-2");
    EXPECT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
}

TEST(AuthConcurrencyTest, RefreshesRunOneAfterAnotherOnTheWorkerTheClientKeeps) {
    FakeBackend backend;
    std::vector<int> requestsSeenByTheirThread;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest& request) {
        // Counts the requests handled by the current thread. One lasting worker gives 1, 2, 3; a
        // new thread for each refresh would give 1, 1, 1.
        thread_local int requestsOnThisThread = 0;
        // Needs no lock, because each refresh returns before the next one starts.
        requestsSeenByTheirThread.push_back(++requestsOnThisThread);
        auto token = nlohmann::json::parse(request.body)["refresh_token"].get<std::string>();
        return FakeHttpTransport::json(200, sessionJson("access-of-" + token, "next-" + token, kNow + 3600));
    });
    for (const std::string token : {"token-a", "token-b", "token-c"}) {
        EXPECT_EQ(backend.auth().refreshSession(token).refreshToken, "next-" + token);
    }
    EXPECT_EQ(requestsSeenByTheirThread, (std::vector{1, 2, 3}));
}

TEST(AuthConcurrencyTest, DestroyingTheClientWaitsForTheRefreshItsCallerGaveUpOn) {
    supabase::SupabaseClientOptions options;
    options.global.requestTimeout = std::chrono::milliseconds(20);
    FakeBackend backend(options);
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> order;
    backend.transport->on("POST", "/auth/v1/token", [&](const HttpRequest&) {
        gate.arrive();
        std::lock_guard lock(mutex);
        order.push_back("answered");
        return FakeHttpTransport::json(200, sessionJson("access-2", "refresh-2", kNow + 3600));
    });
    // The caller gives up after its 20 ms while the request still stands at the gate.
    EXPECT_THROW(backend.auth().refreshSession("refresh-1"), supabase::TransportError);
    gate.waitForArrivals(1);

    // Destruction must run on another thread: it waits for the held refresh, and the gate is
    // opened only by the main thread.
    auto destroyed = std::async(std::launch::async, [&] {
        backend.client.reset();
        // Taken only after the client is gone. Held during reset(), it would block the handler
        // that destruction is waiting for.
        std::lock_guard lock(mutex);
        order.push_back("destroyed");
    });
    gate.open();
    destroyed.get();
    EXPECT_EQ(order, (std::vector<std::string>{"answered", "destroyed"}));
}

TEST(AuthConcurrencyTest, RefreshesBackOffAfterRateLimitsAndTransientFailures) {
    struct Case {
        const char* name;
        FakeHttpTransport::Handler answer;
        // Seconds from the first failure to the next request that may go out; secondDelay is the
        // same for the second failure, counted from there.
        std::int64_t firstDelay;
        std::int64_t secondDelay;
    };
    const auto status = [](int code, supabase::HttpHeaders headers = {}) {
        return [code, headers](const HttpRequest&) {
            return FakeHttpTransport::json(code, {{"code", code}, {"error_code", "x"}, {"msg", "m"}}, headers);
        };
    };
    // Without a usable Retry-After the wait is 1 s and then doubles to 2. The HTTP date lies 7 s
    // after the start of the clock, so the second failure, 7 s later, finds it no longer ahead and
    // waits the minimum of 1 s.
    const std::vector<Case> cases = {
        {"429 with Retry-After seconds", status(429, {{"Retry-After", "20"}}), 20, 20},
        {"429 without Retry-After", status(429), 1, 2},
        {"503 with an HTTP-date Retry-After", status(503, {{"Retry-After", "Tue, 14 Nov 2023 22:13:27 GMT"}}), 7, 1},
        {"500", status(500), 1, 2},
        {"rate-limit code on another status",
         [](const HttpRequest&) {
             return FakeHttpTransport::json(400, {{"code", 400}, {"error_code", "over_request_rate_limit"}, {"msg", "m"}});
         },
         1, 2},
        {"dropped connection",
         [](const HttpRequest&) -> HttpResponse {
             throw supabase::TransportError(supabase::TransportError::Kind::connectionLost, "dropped");
         },
         1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        // 20 s left: too little to hand out instead of the failure.
        backend.transport->respond("POST", "/auth/v1/signup", 200, sessionJson("access-1", "refresh-1", kNow + 20));
        backend.auth().signInAnonymously();
        backend.transport->on("POST", "/auth/v1/token", c.answer);
        const auto sent = [&] { return backend.transport->requestsTo("POST", "/auth/v1/token").size(); };

        // The first call sends a request and fails. The other 19 fall inside the back-off and fail
        // without sending one.
        for (int i = 0; i < 20; ++i) {
            EXPECT_ANY_THROW(backend.auth().refreshSession());
        }
        EXPECT_EQ(sent(), 1u);
        *backend.clock = kNow + c.firstDelay - 1;
        // One second short of the delay nothing is sent; at the full delay the next request goes
        // out. With 20 and 20 that means none at 19 s, one at 20, none at 39 and one at 40.
        EXPECT_ANY_THROW(backend.auth().refreshSession());
        EXPECT_EQ(sent(), 1u);
        *backend.clock = kNow + c.firstDelay;
        EXPECT_ANY_THROW(backend.auth().refreshSession());
        EXPECT_EQ(sent(), 2u);
        // The second failure's Retry-After (an HTTP date now past: at least 1 s), or doubling.
        const std::int64_t second = c.secondDelay;
        *backend.clock = kNow + c.firstDelay + second - 1;
        EXPECT_ANY_THROW(backend.auth().refreshSession());
        EXPECT_EQ(sent(), 2u);

        *backend.clock = kNow + c.firstDelay + second;
        backend.transport->respond("POST", "/auth/v1/token", 200, sessionJson("access-2", "refresh-2", kNow + 3600));
        EXPECT_EQ(backend.auth().refreshSession().refreshToken, "refresh-2");
        EXPECT_EQ(sent(), 3u);
        // Success ends the back-off: the next failure starts it afresh.
        backend.transport->on("POST", "/auth/v1/token", status(503));
        // The fourth request fails with 503, yet the session just received has plenty of time left
        // and is handed out instead.
        EXPECT_EQ(backend.auth().refreshSession().accessToken, "access-2");
        // Another token is held back as well: the back-off applies to the client's refreshes as a
        // whole, so the count stays at 4.
        EXPECT_ANY_THROW(backend.auth().refreshSession("refresh-other"));
        EXPECT_EQ(sent(), 4u);
        *backend.clock = *backend.clock + 1;
        // One second is enough again, which shows that the doubling started over after the
        // success.
        EXPECT_ANY_THROW(backend.auth().refreshSession("refresh-other"));
        EXPECT_EQ(sent(), 5u);
    }
}

TEST(AuthConcurrencyTest, WhileRefreshesFailASessionWithThirtySecondsLeftIsHandedOut) {
    FakeBackend backend;
    backend.transport->respond("POST", "/auth/v1/signup", 200, sessionJson("access-1", "refresh-1", kNow + 40));
    backend.auth().signInAnonymously();
    backend.transport->respond("POST", "/auth/v1/token", 429,
                               {{"code", 429}, {"error_code", "over_request_rate_limit"}, {"msg", "m"}},
                               {{"Retry-After", "60"}});

    // The session ends at 40 s, so 40, 35 and 30 s are left at these times; 30 is still enough.
    for (std::int64_t at : {kNow, kNow + 5, kNow + 10}) {
        *backend.clock = at;
        EXPECT_EQ(backend.auth().refreshSession().accessToken, "access-1") << at - kNow;
    }
    *backend.clock = kNow + 11;  // 29 s left
    // With 29 s left the failure comes through. It is the 429 remembered from the first call,
    // since the 60 s of Retry-After still run and no new request is sent.
    auto error = authErrorOf([&] { backend.auth().refreshSession(); });
    EXPECT_EQ(error.statusCode(), 429);
    EXPECT_EQ(backend.transport->requestsTo("POST", "/auth/v1/token").size(), 1u);
    // The session is no longer handed out by a refresh, but it is kept: a rate limit says nothing
    // against its token.
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-1");
}
