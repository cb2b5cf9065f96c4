/*
 * Checks the operators that sit between a publisher and its sink, and the publishers that finish
 * as soon as they are subscribed to. The tests push values through a chain, record what comes out
 * and compare the record in order. A subscription lasts as long as the cancellable that `sink`
 * returns, so the tests hold it in a local and end it by a cancel or by leaving a scope. Where
 * delivery goes through a queue, they drain the queue before they check.
 */
#include "Combine/AnyPublisher.hpp"
#include "Combine/CurrentValueSubject.hpp"
#include "Combine/Empty.hpp"
#include "Combine/Just.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <vector>

namespace {

using combine::AnyCancellable;
using combine::AnyPublisher;
using combine::PassthroughSubject;
using combine::PublisherEvents;

// Of 1 to 6 only 2, 4 and 6 pass the filter, and `map` sees just those.
TEST(OperatorsTest, MapAndFilterTransformInOrder) {
    PassthroughSubject<int> subject;
    std::vector<std::string> seen;
    auto sub = subject.filter([](int v) { return v % 2 == 0; })
                   .map([](int v) { return "#" + std::to_string(v); })
                   .sink([&](const std::string& v) { seen.push_back(v); });
    for (int i = 1; i <= 6; ++i) {
        subject.send(i);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"#2", "#4", "#6"}));
}

TEST(OperatorsTest, HandleEventsReportsSubscriptionOutputCompletionAndCancel) {
    std::vector<std::string> events;
    auto hooks = PublisherEvents<int>{
        .receiveSubscription = [&] { events.push_back("subscribe"); },
        .receiveOutput = [&](int v) { events.push_back("out " + std::to_string(v)); },
        .receiveCompletion = [&] { events.push_back("complete"); },
        .receiveCancel = [&] { events.push_back("cancel"); },
    };
    PassthroughSubject<int> subject;
    auto cancelled = subject.handleEvents(hooks).sink([](int) {});
    subject.send(1);
    cancelled.cancel();
    // A second cancel must not report another "cancel", and the 2 sent afterwards must not show up
    // as output.
    cancelled.cancel();
    subject.send(2);
    EXPECT_EQ(events, (std::vector<std::string>{"subscribe", "out 1", "cancel"}));

    // A subscription that ended by completion is not cancelled afterwards.
    events.clear();
    {
        auto completed = subject.handleEvents(hooks).sink([](int) {});
        // Completes while `completed` is still held, so its destructor runs on a subscription that
        // is already over. The subject stays finished, which is why the next part uses another
        // publisher.
        subject.sendCompletion();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"subscribe", "complete"}));

    // Same for a publisher that completes while the subscription is made.
    events.clear();
    {
        // Value and completion both arrive inside `sink`, before there is a cancellable to hold;
        // the one returned must already count as finished.
        auto just = combine::Just(5).handleEvents(hooks).sink([](int) {});
    }
    EXPECT_EQ(events, (std::vector<std::string>{"subscribe", "out 5", "complete"}));
}

TEST(OperatorsTest, ReceiveOnDeliversOnTheQueueAndNotAfterCancel) {
    runtime::SerialQueue queue("test.receive");
    PassthroughSubject<int> subject;
    std::vector<int> seen;
    std::vector<bool> onQueue;
    auto sub = subject.receive(queue).sink([&](int v) {
        seen.push_back(v);
        onQueue.push_back(queue.isCurrent());
    });
    subject.send(1);
    subject.send(2);
    // On a serial queue an empty `sync` returns only after the deliveries queued before it, so
    // both vectors can then be read without a lock.
    queue.sync([] {});
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(onQueue, (std::vector<bool>{true, true}));

    // A value queued before the cancel is not delivered after it.
    std::latch blocked(1);
    std::promise<void> release;
    // Occupies the queue until `release` is set, so that the delivery of 3 has to line up behind
    // it.
    queue.async([&] {
        blocked.count_down();
        release.get_future().wait();
    });
    // Without this wait the block might not be running yet.
    blocked.wait();
    subject.send(3);
    sub.cancel();
    release.set_value();
    // Gives the delivery of 3 its turn, so that its absence below is due to the cancel and not to
    // a check made too early.
    queue.sync([] {});
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(OperatorsTest, ReceiveOnMainQueueWaitsForTheMainQueue) {
    auto& main = runtime::MainQueue::shared();
    // From here on main-queue work runs only when the test drains it, which makes the zero below
    // certain. The queue is shared by the whole process, so the mode is set back at the end.
    main.setManualPumpingForTesting(true);
    PassthroughSubject<combine::Void> subject;
    int received = 0;
    bool finished = false;
    auto sub = subject.receive(main).sink([&] { finished = true; }, [&] {
        EXPECT_TRUE(runtime::MainQueue::isMainThread());
        ++received;
    });
    subject.send();
    subject.sendCompletion();
    EXPECT_EQ(received, 0);
    // The value and the completion are queued as one item each.
    EXPECT_EQ(main.drainForTesting(), 2u);
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(finished);
    main.setManualPumpingForTesting(false);
}

// The hooks sit upstream of `share`, so they count what it does to its source and not what its
// subscribers do. The source is subscribed to once for A and B, and cancelled only when B, the
// last of them, leaves.
TEST(OperatorsTest, ShareHangsAllSubscribersOnOneUpstreamSubscription) {
    PassthroughSubject<int> subject;
    int upstreamSubscriptions = 0;
    int upstreamCancels = 0;
    auto shared = subject
                      .handleEvents({.receiveSubscription = [&] { ++upstreamSubscriptions; },
                                     .receiveCancel = [&] { ++upstreamCancels; }})
                      .share();
    std::vector<int> a;
    std::vector<int> b;
    auto subA = shared.sink([&](int v) { a.push_back(v); });
    auto subB = shared.sink([&](int v) { b.push_back(v); });
    subject.send(1);
    EXPECT_EQ(upstreamSubscriptions, 1);
    subA.cancel();
    subject.send(2);
    EXPECT_EQ(upstreamCancels, 0);
    subB.cancel();
    EXPECT_EQ(upstreamCancels, 1);
    // The next subscriber starts a fresh upstream subscription.
    auto subC = shared.sink([&](int v) { a.push_back(v); });
    subject.send(3);
    EXPECT_EQ(upstreamSubscriptions, 2);
    // `a` collects for both A and C: 1 came through the first upstream subscription, 3 through the
    // second. The 2 was sent while neither was subscribed.
    EXPECT_EQ(a, (std::vector<int>{1, 3}));
    EXPECT_EQ(b, (std::vector<int>{1, 2}));

    // Completion reaches every subscriber; nobody cancels upstream after it.
    bool finished = false;
    auto subD = shared.sink([&] { finished = true; }, [](int) {});
    subject.sendCompletion();
    subC.cancel();
    subD.cancel();
    EXPECT_TRUE(finished);
    EXPECT_EQ(upstreamCancels, 1);
}

// An empty optional is still a value, so `Just` delivers it before it finishes, while `Empty`
// finishes without one. Both are done when `sink` returns, so nothing has to be waited for.
TEST(OperatorsTest, JustAndEmptyFinishAtOnce) {
    std::vector<std::string> events;
    auto just = combine::Just(std::optional<int>{}).sink([&] { events.push_back("done"); },
                                                          [&](const std::optional<int>& v) {
                                                              events.push_back(v ? "some" : "none");
                                                          });
    auto empty = combine::Empty<int>().sink([&] { events.push_back("empty done"); },
                                            [&](int) { events.push_back("value"); });
    EXPECT_EQ(events, (std::vector<std::string>{"none", "done", "empty done"}));
}

// The subscribe function sends both values before it has returned its cancel action. As this
// publisher never completes, leaving the scope counts as a cancel, which must pass through `map`
// and run the action exactly once.
TEST(OperatorsTest, CustomPublishersAreBuiltFromASubscribeFunction) {
    int cancels = 0;
    AnyPublisher<int> counting([&](combine::Subscriber<int> subscriber) -> combine::CancelAction {
        subscriber.receiveValue(1);
        subscriber.receiveValue(2);
        return [&] { ++cancels; };
    });
    std::vector<int> seen;
    {
        auto sub = counting.map([](int v) { return v * 10; }).sink([&](int v) { seen.push_back(v); });
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20}));
    EXPECT_EQ(cancels, 1);
}

}  // namespace
