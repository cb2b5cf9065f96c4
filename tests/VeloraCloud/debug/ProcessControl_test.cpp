// The real process control ends the process: watched from a child process.
#include <gtest/gtest.h>

#include "VeloraCloud/debug/ProcessControl.hpp"

namespace {

TEST(ProcessControlDeathTest, ExitEndsTheProcessWithItsStatusAndCrashWithItsMessage) {
    // The threadsafe style runs the test binary anew for the child instead of continuing from a
    // bare fork, so threads already running here cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(vc::SystemProcessControl().exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(vc::SystemProcessControl().exit(3), ::testing::ExitedWithCode(3), "");
    // The message is matched against the child's standard error.
    EXPECT_DEATH(vc::SystemProcessControl().crash("Forced crash!"), "Fatal error: Forced crash!");
}

TEST(ProcessControl, TheSlotHoldsTheRealOneUntilReplaced) {
    EXPECT_NE(std::dynamic_pointer_cast<vc::SystemProcessControl>(InjectedValues::processControl().get()), nullptr);
}

}  // namespace
