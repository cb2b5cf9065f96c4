/*
 * Checks the two subjects, one that only passes values on and one that also keeps the latest. It
 * covers who receives a value, what completion changes, and what happens when subscriptions are
 * made or dropped during a delivery. Values are delivered within `send`, on the calling thread, so
 * the single-threaded tests compare their records straight away. The concurrent tests join their
 * threads before they check the results.
 */
#include "Combine/AnyCancellable.hpp"
#include "Combine/CurrentValueSubject.hpp"
#include "Combine/PassthroughSubject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using combine::AnyCancellable;
using combine::CurrentValueSubject;
using combine::PassthroughSubject;

// `first` joins before 1 and leaves before 3, `second` joins before 2, and the 4 finds no
// subscribers left.
TEST(PassthroughSubjectTest, DeliversToCurrentSubscribersUntilCancelled) {
    PassthroughSubject<int> subject;
    subject.send(0);  // nobody listening: dropped
    std::vector<int> first;
    std::vector<int> second;
    auto a = subject.sink([&](int v) { first.push_back(v); });
    subject.send(1);
    auto b = subject.sink([&](int v) { second.push_back(v); });
    subject.send(2);
    a.cancel();
    subject.send(3);
    {
        // Moving hands the subscription over without ending it; the end of this scope destroys the
        // new owner and so cancels. `b` is left empty, and its own destructor has nothing to end.
        AnyCancellable dropped = std::move(b);
    }
    subject.send(4);
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_EQ(second, (std::vector<int>{2, 3}));
}

// The first send reaches both stored sinks and makes the count 2. After the clear neither is left,
// so the count must stay there.
TEST(PassthroughSubjectTest, StoredCancellablesEndWhenTheCollectionIsCleared) {
    PassthroughSubject<combine::Void> subject;
    int signals = 0;
    std::vector<AnyCancellable> cancellables;
    subject.sink([&] { ++signals; }).store(cancellables);
    subject.eraseToAnyPublisher().sink([&](combine::Void) { ++signals; }).store(cancellables);
    subject.send();
    cancellables.clear();
    subject.send();
    EXPECT_EQ(signals, 2);

    // Reassigning a cancellable ends the subscription it held.
    AnyCancellable holder = subject.sink([&] { ++signals; });
    holder = AnyCancellable();
    subject.send();
    EXPECT_EQ(signals, 2);
}

// Completion is final: the 2 and the second completion are both ignored. Whoever subscribes
// afterwards is told of the completion at once and gets none of the earlier values.
TEST(PassthroughSubjectTest, CompletionFinishesCurrentAndLaterSubscribers) {
    PassthroughSubject<int> subject;
    std::vector<std::string> events;
    auto early = subject.sink([&] { events.push_back("early done"); },
                              [&](int v) { events.push_back("early " + std::to_string(v)); });
    subject.send(1);
    subject.sendCompletion();
    subject.send(2);
    subject.sendCompletion();
    auto late = subject.sink([&] { events.push_back("late done"); },
                             [&](int v) { events.push_back("late " + std::to_string(v)); });
    EXPECT_EQ(events, (std::vector<std::string>{"early 1", "early done", "late done"}));
}

TEST(PassthroughSubjectTest, SubscriberMayCancelOrDestroyItsOwnSubscriptionInsideTheCallback) {
    PassthroughSubject<int> subject;
    std::vector<int> cancelled;
    std::vector<int> destroyed;
    std::vector<int> bystander;
    // Declared ahead of its sink so that the callback can refer to it. This subject sends nothing
    // during `sink`, so the assignment is done before the callback first runs.
    AnyCancellable self;
    std::vector<AnyCancellable> cancellables;
    self = subject.sink([&](int v) {
        cancelled.push_back(v);
        self.cancel();
    });
    subject.sink([&](int v) {
        destroyed.push_back(v);
        // The closure must be kept alive by the delivery that is calling it, or it would be freed
        // while it runs.
        cancellables.clear();  // destroys the very sink that is running
    }).store(cancellables);
    auto other = subject.sink([&](int v) { bystander.push_back(v); });
    // This one send reaches all three sinks although two of them end themselves on the way; the
    // bystander must neither miss the value nor get it twice.
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(cancelled, (std::vector<int>{1}));
    EXPECT_EQ(destroyed, (std::vector<int>{1}));
    EXPECT_EQ(bystander, (std::vector<int>{1, 2}));
}

// The inner sink is added while 1 is being delivered. A send goes only to those who were
// subscribed when it began, so the first value the inner sink sees is 2.
TEST(PassthroughSubjectTest, SubscribingInsideACallbackGetsOnlyLaterValues) {
    PassthroughSubject<int> subject;
    std::vector<int> inner;
    std::optional<AnyCancellable> innerSubscription;
    auto outer = subject.sink([&](int) {
        if (!innerSubscription) {
            innerSubscription = subject.sink([&](int v) { inner.push_back(v); });
        }
    });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(inner, (std::vector<int>{2}));
}

TEST(PassthroughSubjectTest, SurvivesConcurrentSendSubscribeAndCancel) {
    PassthroughSubject<int> subject;
    constexpr int senders = 4;
    constexpr int sendsEach = 2000;
    std::atomic<int> steadyCount{0};
    // Subscribed before the threads start and kept throughout, so it must count every send: 4
    // senders times 2000 is 8000. Relaxed increments are enough, as the total is read after the
    // threads are joined.
    auto steady = subject.sink([&](int) { steadyCount.fetch_add(1, std::memory_order_relaxed); });
    std::atomic<int> churned{0};
    // Four senders, two churning threads and one that cancels from its callback make seven. The
    // count must match the threads started, or they would wait here for ever.
    std::latch start(senders + 3);
    std::vector<std::jthread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < sendsEach; ++i) {
                subject.send(i);
            }
        });
    }
    // Subscribers that come and go while values fly, one of them cancelling
    // from inside its own callback.
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 500; ++i) {
                // Ends at the close of each round, often while a sender is in the middle of a
                // delivery.
                auto sub = subject.sink([&](int) { churned.fetch_add(1, std::memory_order_relaxed); });
                std::this_thread::yield();
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        // Values arrive on the senders' threads, so the subscriber guards its
        // own cancellable, as any owner shared across threads must.
        struct Holder {
            std::mutex mutex;
            AnyCancellable subscription;
        };
        for (int i = 0; i < 500; ++i) {
            auto holder = std::make_shared<Holder>();
            // Weak: a delivery still in flight on a sender may outlive this
            // iteration, and must not keep the subscription alive by itself.
            auto subscription = subject.sink([weak = std::weak_ptr(holder), &churned](int) {
                churned.fetch_add(1, std::memory_order_relaxed);
                if (auto live = weak.lock()) {
                    std::lock_guard lock(live->mutex);
                    // A value may arrive before the handle has been moved into the holder. This
                    // then cancels an empty handle, and the cancel at the end of the round does
                    // the work.
                    live->subscription.cancel();
                }
            });
            {
                std::lock_guard lock(holder->mutex);
                holder->subscription = std::move(subscription);
            }
            std::this_thread::yield();
            std::lock_guard lock(holder->mutex);
            // Called with the mutex held, while a callback on a sender may be waiting for that
            // same mutex. So `cancel` must not wait for running callbacks, or the two would block
            // each other.
            holder->subscription.cancel();
        }
    });
    // Destroying a `jthread` joins it, so the count below is final.
    threads.clear();
    EXPECT_EQ(steadyCount.load(), senders * sendsEach);
}

TEST(CurrentValueSubjectTest, GivesTheCurrentValueOnSubscribeThenEveryChange) {
    CurrentValueSubject<std::string> subject("a");
    EXPECT_EQ(subject.value(), "a");
    std::vector<std::string> seen;
    auto sub = subject.sink([&](const std::string& v) { seen.push_back(v); });
    subject.send("b");
    // Sending an equal value is still a delivery; the subject does not filter repeats.
    subject.send("b");
    EXPECT_EQ(subject.value(), "b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "b"}));

    bool finished = false;
    // Gets the current "b" on subscribing, which is the third "b" in the final list.
    auto late = subject.sink([&] { finished = true; }, [&](const std::string& v) { seen.push_back(v); });
    subject.sendCompletion();
    // After completion a value is neither delivered nor stored, so `value` stays at "b".
    subject.send("c");
    EXPECT_TRUE(finished);
    EXPECT_EQ(subject.value(), "b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "b", "b"}));
}

TEST(CurrentValueSubjectTest, SurvivesConcurrentSendSubscribeAndCancel) {
    CurrentValueSubject<int> subject(0);
    constexpr int subscribers = 6;
    // Two senders can write the same slot at once, hence the atomics. The handles in `kept` need
    // none, since each subscriber thread touches only its own.
    std::vector<std::atomic<int>> last(subscribers);
    std::vector<AnyCancellable> kept(subscribers);
    std::latch start(subscribers + 2);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 1; i <= 2000; ++i) {
                    subject.send(i);
                }
            });
        }
        for (int s = 0; s < subscribers; ++s) {
            threads.emplace_back([&, s] {
                start.arrive_and_wait();
                for (int round = 0; round < 50; ++round) {
                    // The new sink exists before the assignment drops the previous one, so for a
                    // moment two of them write to the same slot. The handle of the last round
                    // stays in `kept` beyond the thread.
                    kept[s] = subject.sink([&, s](int v) { last[s] = v; });
                }
            });
        }
    }
    // The threads were joined at the end of the block above, so this is the last send. The value
    // -1 lies outside the 0 to 2000 used before; a slot that does not show it belongs to a
    // subscription that was lost or to an older value written late.
    subject.send(-1);
    for (int s = 0; s < subscribers; ++s) {
        EXPECT_EQ(last[s].load(), -1) << s;
    }
    EXPECT_EQ(subject.value(), -1);
}

}  // namespace
