#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/Bundle.hpp"
#include "UIKit/UIApplication.hpp"
#include "VeloraCloud/database/BackgroundTask.hpp"

// The decision is kept for the process, so each program sets up its
// condition before anything asks; BACKGROUND_TASKS_OFF_BY names which one.
#define OFF_BY_XCTEST 1
#define OFF_BY_LINUX_TEST_RUN 2
#define OFF_BY_APPEX_PATH 3
#define OFF_BY_DECLARED_EXTENSION 4

// Each program's test has a name of its own: CTest sets a test's environment
// by its name.
#if BACKGROUND_TASKS_OFF_BY == OFF_BY_XCTEST
#define OFF_SUITE BackgroundTaskOffUnderXCTestTest
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_LINUX_TEST_RUN
#define OFF_SUITE BackgroundTaskOffInMarkedTestRunTest
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_APPEX_PATH
#define OFF_SUITE BackgroundTaskOffInAppexBundleTest
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_DECLARED_EXTENSION
#define OFF_SUITE BackgroundTaskOffInDeclaredExtensionTest
#endif

namespace {

TEST(OFF_SUITE, NoTaskIsBegunAndTheWorkRunsDirectly) {
#if BACKGROUND_TASKS_OFF_BY == OFF_BY_XCTEST
    ASSERT_EQ(std::getenv("VELORA_TEST_RUN"), nullptr);
    setenv("XCTestConfigurationFilePath", "/tmp/config.xctestconfiguration", 1);
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_LINUX_TEST_RUN
    // The harness marks the run; nothing else here says it is one.
    ASSERT_STREQ(std::getenv("VELORA_TEST_RUN"), "1");
    ASSERT_EQ(std::getenv("XCTestConfigurationFilePath"), nullptr);
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_APPEX_PATH
    ASSERT_EQ(std::getenv("VELORA_TEST_RUN"), nullptr);
    foundation::Bundle::main().setBundlePath("/apps/Host.app/PlugIns/Widget.appex");
#elif BACKGROUND_TASKS_OFF_BY == OFF_BY_DECLARED_EXTENSION
    ASSERT_EQ(std::getenv("VELORA_TEST_RUN"), nullptr);
    setenv("VELORA_APP_EXTENSION", "true", 1);
#else
#error "BACKGROUND_TASKS_OFF_BY names no condition"
#endif
    uikit::UIApplication::shared().resetForTesting();
    EXPECT_FALSE(vc::usesBackgroundTasks());
    EXPECT_EQ(vc::withBackgroundTask(vc::BackgroundTaskKind::write, [] { return 7; }), 7);
    EXPECT_THROW(vc::withBackgroundTask(vc::BackgroundTaskKind::clear, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(uikit::UIApplication::shared().backgroundTasks().empty());
}

}  // namespace
