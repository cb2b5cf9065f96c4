/*
 * Checks that a hand-driven clock moves its wall and steady readings by the same step, ignores a
 * negative step, and can start at a chosen wall time.
 */
#include "Runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using runtime::ManualClock;

TEST(ManualClockTest, MovesWallAndSteadyTimeTogetherOnlyForward) {
    ManualClock clock;
    EXPECT_EQ(clock.now().time_since_epoch(), ManualClock::defaultStart);
    const auto steady = clock.steadyNow();
    clock.advance(1500ms);
    EXPECT_EQ(clock.now().time_since_epoch(), ManualClock::defaultStart + 1500ms);
    EXPECT_EQ(clock.steadyNow(), steady + 1500ms);
    // The step back is dropped, not subtracted: steady time stays 1500 ms past its start.
    clock.advance(-1s);
    EXPECT_EQ(clock.steadyNow(), steady + 1500ms);

    const ManualClock later(runtime::Clock::SystemTime{} + 42s);
    EXPECT_EQ(later.now().time_since_epoch(), 42s);
}

}  // namespace
