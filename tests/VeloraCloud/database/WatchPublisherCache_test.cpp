/*
 * Tests a cache that keeps one shared upstream per record type. The first request for a type runs
 * its factory and stores the result; later requests join that entry, and each sink adds to its
 * subscriber count. When the last sink is cancelled the entry is dropped and the upstream's cancel
 * function runs once. The tests feed rows through fake upstreams and watch three things: factory
 * runs, cancel counts and subscriberCount, which is nullopt without an entry and 0 for an entry
 * nobody has subscribed to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloud/database/WatchPublisherCache.hpp"

namespace {

struct RowA {
    int value = 0;
};
// Same layout as RowA on purpose, so the type itself is what keeps their entries apart.
struct RowB {
    int value = 0;
};

// One upstream the factory hands out: a subject to send through and a count
// of how often it was cancelled.
template <class T>
struct FakeUpstream {
    // Held by shared pointer so that the test and the upstream built by make() work on the same
    // subject and counter.
    std::shared_ptr<combine::PassthroughSubject<std::vector<T>>> subject =
        std::make_shared<combine::PassthroughSubject<std::vector<T>>>();
    std::shared_ptr<std::atomic<int>> cancels = std::make_shared<std::atomic<int>>(0);

    vc::WatchUpstream<T> make() const {
        // The cancel function captures its own shared pointer to the counter, so it stays valid
        // however long the cache holds it.
        return {subject->eraseToAnyPublisher().share(), [cancels = cancels] { ++*cancels; }};
    }
};

class WatchPublisherCacheTest : public ::testing::Test {
protected:
    template <class T>
    combine::AnyPublisher<std::vector<T>> publisher(const FakeUpstream<T>& upstream) {
        // The factory runs only if the cache needs an upstream, which factoryRuns_ makes visible.
        // It refers to the upstream by reference and may run again on a later subscription, so the
        // upstream has to outlive the publisher.
        return cache_->publisher<T>([&] {
            ++factoryRuns_;
            return upstream.make();
        });
    }

    std::shared_ptr<vc::WatchPublisherCache> cache_ = std::make_shared<vc::WatchPublisherCache>();
    std::atomic<int> factoryRuns_{0};
};

TEST_F(WatchPublisherCacheTest, LaterCallsShareTheFirstUpstream) {
    FakeUpstream<RowA> first;
    FakeUpstream<RowA> second;
    auto a = publisher(first);
    // RowA already has an entry, so this factory is not run and the second upstream stays unused.
    auto b = publisher(second);
    EXPECT_EQ(factoryRuns_, 1);

    std::vector<int> received;
    auto sinkA = a.sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value); });
    // Adding 100 tells the sinks apart: one sent row of 1 must arrive as 1 and 101.
    auto sinkB = b.sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value + 100); });
    first.subject->send({RowA{1}});
    EXPECT_EQ(received, (std::vector{1, 101}));
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 2u);
}

TEST_F(WatchPublisherCacheTest, TheLastCancellationDropsTheEntryAndCancelsTheUpstreamOnce) {
    FakeUpstream<RowA> upstream;
    auto shared = publisher(upstream);
    auto one = shared.sink([](const std::vector<RowA>&) {});
    auto two = shared.sink([](const std::vector<RowA>&) {});

    one.cancel();
    // Cancelling the same sink twice must lower the count once; otherwise the entry would go while
    // the other sink is still listening.
    one.cancel();
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 1u);
    EXPECT_EQ(*upstream.cancels, 0);

    two.cancel();
    // Not 0 but nullopt: the entry itself is gone, so the next request has to run its factory.
    EXPECT_EQ(cache_->subscriberCount<RowA>(), std::nullopt);
    EXPECT_EQ(*upstream.cancels, 1);

    FakeUpstream<RowA> next;
    publisher(next);
    EXPECT_EQ(factoryRuns_, 2);
}

TEST_F(WatchPublisherCacheTest, APublisherNeverSubscribedToKeepsItsEntryAndCompletionDoesNotCount) {
    FakeUpstream<RowA> upstream;
    // The returned publisher is discarded at once, yet the entry stays, as only a cancellation
    // removes it.
    publisher(upstream);
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 0u);

    auto sink = publisher(upstream).sink([] {}, [](const std::vector<RowA>&) {});
    // Completion ends the values but is no cancellation, so the sink still counts and the upstream
    // is not cancelled.
    upstream.subject->sendCompletion();
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 1u);
    EXPECT_EQ(*upstream.cancels, 0);
}

TEST_F(WatchPublisherCacheTest, SubscriptionsStayWithTheEntryThatHandedThemOut) {
    FakeUpstream<RowA> old;
    auto stale = publisher(old);
    auto first = stale.sink([](const std::vector<RowA>&) {});
    first.cancel();  // the entry goes, and with it `old`
    ASSERT_EQ(*old.cancels, 1);

    FakeUpstream<RowA> current;
    auto live = publisher(current);
    auto liveSink = live.sink([](const std::vector<RowA>&) {});

    // A late subscriber of the dropped publisher joins the current entry: it
    // gets that entry's values, and its cancellation leaves it to the others.
    std::vector<int> received;
    auto late = stale.sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value); });
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 2u);
    // One run for each of the two publisher calls; the late subscription joined the live entry
    // without a third.
    EXPECT_EQ(factoryRuns_, 2);
    current.subject->send({RowA{7}});
    EXPECT_EQ(received, std::vector{7});
    late.cancel();
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 1u);
    EXPECT_EQ(*current.cancels, 0);
}

TEST_F(WatchPublisherCacheTest, SubscribingToADroppedPublisherStartsALiveWatch) {
    FakeUpstream<RowA> old;
    FakeUpstream<RowA> fresh;
    int runs = 0;
    // Returns the old upstream on its first run and the fresh one after that, so a second run can
    // be recognised by where the values come from.
    auto stale = cache_->publisher<RowA>([&] { return (++runs == 1 ? old : fresh).make(); });
    stale.sink([](const std::vector<RowA>&) {}).cancel();  // no entry is left
    ASSERT_EQ(cache_->subscriberCount<RowA>(), std::nullopt);

    std::vector<int> received;
    auto sink = stale.sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value); });
    EXPECT_EQ(runs, 2) << "the factory the publisher came with made a new upstream";
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 1u);
    fresh.subject->send({RowA{3}});
    EXPECT_EQ(received, std::vector{3});

    sink.cancel();
    EXPECT_EQ(*fresh.cancels, 1);
    EXPECT_EQ(cache_->subscriberCount<RowA>(), std::nullopt);
}

TEST_F(WatchPublisherCacheTest, RecordTypesNeverShareAnEntry) {
    FakeUpstream<RowA> a;
    FakeUpstream<RowB> b;
    publisher(a);
    publisher(b);
    EXPECT_EQ(factoryRuns_, 2);
}

TEST_F(WatchPublisherCacheTest, AFailingFactoryLeavesNoEntry) {
    // The factory's exception reaches the caller, and the cache stays as if the call had not been
    // made.
    EXPECT_THROW(cache_->publisher<RowA>([]() -> vc::WatchUpstream<RowA> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(cache_->subscriberCount<RowA>(), std::nullopt);
    FakeUpstream<RowA> upstream;
    publisher(upstream);
    // The throwing factory bypassed the fixture's helper, so the count of 1 is the retry's run
    // alone.
    EXPECT_EQ(factoryRuns_, 1);
}

TEST_F(WatchPublisherCacheTest, CancellingFromInsideAValueCallbackCancelsTheUpstream) {
    FakeUpstream<RowA> upstream;
    // Declared ahead of the subscription so that the callback can refer to it. A passthrough
    // subject replays nothing to a new subscriber, so the callback first runs on send, once the
    // sink has been stored.
    std::optional<combine::AnyCancellable> sink;
    int received = 0;
    sink.emplace(publisher(upstream).sink([&](const std::vector<RowA>&) {
        ++received;
        sink->cancel();
    }));
    upstream.subject->send({RowA{1}});
    // The sink was cancelled while handling the first row, so this one must not arrive and
    // received stays at 1.
    upstream.subject->send({RowA{2}});
    EXPECT_EQ(received, 1);
    EXPECT_EQ(*upstream.cancels, 1);
    EXPECT_EQ(cache_->subscriberCount<RowA>(), std::nullopt);
}

// Both first callers are inside their factories at once (each waits for the
// other to enter); the one that stores first wins.
TEST_F(WatchPublisherCacheTest, ConcurrentFirstCallsShareOnePublisherAndCancelTheLosersUpstream) {
    FakeUpstream<RowA> upstreams[2];
    std::mutex mutex;
    std::condition_variable entered;
    int inside = 0;
    std::vector<int> finishOrder;
    std::optional<combine::AnyPublisher<std::vector<RowA>>> results[2];

    auto caller = [&](int index) {
        results[index] = cache_->publisher<RowA>([&, index] {
            std::unique_lock lock(mutex);
            ++inside;
            entered.notify_all();
            // Waiting releases the mutex and lets the other caller in. If the cache held a lock of
            // its own while running a factory, the second caller could not enter, and this would
            // fail after ten seconds instead of hanging.
            EXPECT_TRUE(entered.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 2; }));
            finishOrder.push_back(index);
            return upstreams[index].make();
        });
    };
    std::thread first(caller, 0);
    std::thread second(caller, 1);
    first.join();
    second.join();

    ASSERT_EQ(finishOrder.size(), 2u);
    // Decided by the cancel counts, because leaving the factory first does not mean storing first.
    // Counts of 0 and 1 make index 0 the winner; the checks below then require exactly one
    // cancelled upstream.
    const int winner = *upstreams[0].cancels == 0 ? 0 : 1;
    const int loser = 1 - winner;
    EXPECT_EQ(*upstreams[winner].cancels, 0);
    EXPECT_EQ(*upstreams[loser].cancels, 1);

    std::vector<int> received;
    auto a = results[0]->sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value); });
    auto b = results[1]->sink([&](const std::vector<RowA>& rows) { received.push_back(rows.at(0).value); });
    upstreams[winner].subject->send({RowA{7}});
    upstreams[loser].subject->send({RowA{8}});
    // Both callers' publishers lead to the winner, so its 7 arrives twice and the loser's 8 not at
    // all.
    EXPECT_EQ(received, (std::vector{7, 7}));
    EXPECT_EQ(cache_->subscriberCount<RowA>(), 2u);
}

}  // namespace
