/*
 * Checks that a sleep ends when its clock has moved the whole duration or when its token is
 * stopped, the latter by throwing CancellationError. Sleepers run under std::async, so that their
 * result or exception comes back through the future, while the test thread moves a manual clock or
 * requests the stop.
 */
#include "Runtime/CancellationError.hpp"
#include "Runtime/ManualClock.hpp"
#include "Runtime/Sleep.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using runtime::CancellationError;
using runtime::ManualClock;
using runtime::sleepFor;

TEST(SleepTest, ReturnsOnlyOnceTheClockHasMovedTheWholeDuration) {
    auto clock = std::make_shared<ManualClock>();
    const auto start = clock->steadyNow();
    std::stop_source stop;
    auto wokeAt = std::async(std::launch::async, [&] {
        sleepFor(2s, stop.get_token(), clock);
        return clock->steadyNow();
    });
    // The sleeper has to be waiting before time moves; otherwise it could start its 2 s from a
    // later moment and not wake.
    clock->waitForWaiters(1);
    clock->advance(1s);
    clock->advance(999ms);
    // 1 s + 999 ms leaves the sleep 1 ms short; this step completes the 2 s.
    clock->advance(1ms);
    ASSERT_EQ(wokeAt.wait_for(10s), std::future_status::ready);
    EXPECT_GE(wokeAt.get(), start + 2s);
}

TEST(SleepTest, StopThrowsCancellationError) {
    auto clock = std::make_shared<ManualClock>();
    std::stop_source stop;
    auto sleeper = std::async(std::launch::async, [&] { sleepFor(1h, stop.get_token(), clock); });
    clock->waitForWaiters(1);
    stop.request_stop();
    ASSERT_EQ(sleeper.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(sleeper.get(), CancellationError);
}

TEST(SleepTest, AlreadyStoppedTokenThrowsEvenForNoDuration) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(sleepFor(0s, stop.get_token()), CancellationError);
    EXPECT_THROW(runtime::checkCancellation(stop.get_token()), CancellationError);
    // A default token can never be stopped, so a negative duration just returns.
    EXPECT_NO_THROW(sleepFor(-1s, std::stop_token{}));
    EXPECT_NO_THROW(sleepFor(1ms, std::stop_token{}));
}

TEST(SleepTest, CancellationErrorIsAFoundationError) {
    try {
        // Caught through the base class: if the error did not derive from it, it would escape the
        // try and fail the test.
        throw CancellationError();
    } catch (const foundation::Error& error) {
        EXPECT_EQ(error.description(), "CancellationError()");
        EXPECT_EQ(error.localizedDescription(), "CancellationError()");
    }
}

}  // namespace
