/*
 * Checks when a repeating timer fires, which ticks it skips, and how invalidating or destroying it
 * interacts with an action that is still running. The timer runs its action on a thread of its
 * own, following a manual clock that the test thread advances. FireLog carries the fire times
 * between the two threads, and latches hold an action until the test is ready for it.
 */
#include "Runtime/ManualClock.hpp"
#include "Runtime/Timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using runtime::Clock;
using runtime::ManualClock;
using runtime::Timer;

// The steady times at which a timer's action ran, as the clock saw them.
class FireLog {
public:
    void record(Clock::SteadyTime at) {
        std::lock_guard lock(mutex_);
        fires_.push_back(at);
        changed_.notify_all();
    }
    // Blocks until at least count fires are logged and returns a copy, so the caller reads it
    // without the lock. A count of 0 returns at once; after 10 s the expectation fails and
    // whatever was logged is still returned.
    std::vector<Clock::SteadyTime> waitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return fires_.size() >= count; }));
        return fires_;
    }
    std::vector<Clock::SteadyTime> fires() {
        std::lock_guard lock(mutex_);
        return fires_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::SteadyTime> fires_;
};

TEST(TimerTest, FiresOncePerIntervalOfTheClockAndNeverEarly) {
    auto clock = std::make_shared<ManualClock>();
    const auto start = clock->steadyNow();
    FireLog log;
    Timer timer(100ms, [&] { log.record(clock->steadyNow()); }, clock);
    EXPECT_EQ(timer.interval(), 100ms);
    for (int step = 0; step < 6; ++step) {
        clock->advance(50ms);
        // The steps reach 50, 100, 150, 200, 250 and 300 ms, and (step + 1) / 2 gives 0, 1, 1, 2,
        // 2, 3 fires. Waiting before the next advance keeps the logged time equal to the tick's
        // own.
        log.waitForCount(static_cast<std::size_t>((step + 1) / 2));
    }
    timer.invalidate();
    EXPECT_EQ(log.fires(), (std::vector<Clock::SteadyTime>{start + 100ms, start + 200ms, start + 300ms}));
}

TEST(TimerTest, SkipsTicksMissedByAClockJump) {
    auto clock = std::make_shared<ManualClock>();
    const auto start = clock->steadyNow();
    FireLog log;
    Timer timer(100ms, [&] { log.record(clock->steadyNow()); }, clock);
    // The jump passes the ticks at 100, 200 and 300 ms but yields a single run, logged at 350 ms.
    // The next run comes at 400 ms, so the timer keeps to its original grid and does not count 100
    // ms from the late run.
    clock->advance(350ms);
    log.waitForCount(1);
    clock->advance(50ms);
    log.waitForCount(2);
    timer.invalidate();
    EXPECT_EQ(log.fires(), (std::vector<Clock::SteadyTime>{start + 350ms, start + 400ms}));
}

TEST(TimerTest, InvalidateInsideTheActionMakesThatRunTheLast) {
    auto clock = std::make_shared<ManualClock>();
    FireLog log;
    std::unique_ptr<Timer> timer;
    std::latch created(1);
    timer = std::make_unique<Timer>(10ms, [&] {
        // The action uses the timer pointer, so it holds here until the test thread has finished
        // assigning it.
        created.wait();
        log.record(clock->steadyNow());
        timer->invalidate();
    }, clock);
    created.count_down();
    clock->advance(10ms);
    log.waitForCount(1);
    clock->advance(100ms);
    // From this thread, invalidate waits for the timer's thread to end, so no
    // further run can still be on its way.
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(log.fires().size(), 1u);
}

TEST(TimerTest, CanBeDestroyedInsideItsOwnAction) {
    auto clock = std::make_shared<ManualClock>();
    std::unique_ptr<Timer> timer;
    std::latch created(1);
    std::promise<void> destroyed;
    timer = std::make_unique<Timer>(10ms, [&] {
        created.wait();
        // This destroys the timer on its own thread, which cannot join itself. The action's
        // captures have to survive it, since the promise is still to be set.
        timer.reset();
        destroyed.set_value();
    }, clock);
    created.count_down();
    clock->advance(10ms);
    ASSERT_EQ(destroyed.get_future().wait_for(10s), std::future_status::ready);
}

TEST(TimerTest, InvalidateFromAnotherThreadWaitsForTheRunningAction) {
    auto clock = std::make_shared<ManualClock>();
    std::latch running(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> actionEnded{false};
    Timer timer(10ms, [&] {
        running.count_down();
        released.wait();
        actionEnded = true;
    }, clock);
    clock->advance(10ms);
    running.wait();
    std::atomic<bool> endedWhenInvalidateReturned{false};
    std::jthread invalidator([&] {
        timer.invalidate();
        // Read right after invalidate() returns, so it is true only if the action had ended by
        // then.
        endedWhenInvalidateReturned = actionEnded.load();
    });
    // The release may land before or during invalidate(); the outcome has to be the same.
    release.set_value();
    invalidator.join();
    EXPECT_TRUE(endedWhenInvalidateReturned.load());
}

TEST(TimerTest, RejectsANonPositiveInterval) {
    EXPECT_THROW(Timer(0ms, [] {}), std::invalid_argument);
    EXPECT_THROW(Timer(-1ms, [] {}), std::invalid_argument);
}

}  // namespace
