#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/Bundle.hpp"
#include "UIKit/UIApplication.hpp"
#include "VeloraCloud/database/BackgroundTask.hpp"

// The decision is kept for the process, so each program sets up its
// condition before anything asks; BACKGROUND_TASKS_OFF_BY names which one.
namespace {

TEST(BackgroundTaskOffTest, NoTaskIsBegunAndTheWorkRunsDirectly) {
#if BACKGROUND_TASKS_OFF_BY_TEST_RUN
    setenv("XCTestConfigurationFilePath", "/tmp/config.xctestconfiguration", 1);
#else
    foundation::Bundle::main().setBundlePath("/apps/Host.app/PlugIns/Widget.appex");
#endif
    uikit::UIApplication::shared().resetForTesting();
    EXPECT_FALSE(vc::usesBackgroundTasks());
    EXPECT_EQ(vc::withBackgroundTask(vc::BackgroundTaskKind::write, [] { return 7; }), 7);
    EXPECT_THROW(vc::withBackgroundTask(vc::BackgroundTaskKind::clear, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(uikit::UIApplication::shared().backgroundTasks().empty());
}

}  // namespace
