#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using vc::VeloraCloud;
using Level = vccommon::VelLogger::Level;

void logError(const char* message) {
    InjectedValues::logger().get()->logWithClassPrefix("VeloraCloud/FirstTouch", "build()", message,
                                                       Level::error(std::runtime_error(message)));
}

// An error logged before the facade exists is dropped without building it;
// the facade's construction itself logs errors, on its own thread and from a
// thread it waits for. Neither may deadlock; all are dropped since no host
// callback can exist yet.
TEST(FacadeFirstTouchTest, ErrorsLoggedBeforeOrWhileTheFacadeIsBeingBuiltAreDropped) {
    vctest::ScopedFileRoots roots;
    vctest::LogCapture capture;
    std::atomic<int> constructions{0};
    VeloraCloud::setConstructionStepForTesting([&] {
        ++constructions;
        logError("during construction");
        std::jthread([] { logError("from a helper thread"); }).join();
        EXPECT_THROW(VeloraCloud::shared(), std::logic_error);
    });

    logError("before the facade");
    EXPECT_EQ(constructions.load(), 0) << "the module logger never builds the facade";
    VeloraCloud::shared();

    EXPECT_EQ(constructions.load(), 1);
    EXPECT_TRUE(capture.hasMessage("before the facade"));
    EXPECT_TRUE(capture.hasMessage("during construction"));
    EXPECT_TRUE(capture.hasMessage("from a helper thread"));

    int recorded = 0;
    VeloraCloud::shared().setRecordErrorForTesting([&](const std::exception_ptr&) { ++recorded; });
    logError("after setup of the callback");
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(constructions.load(), 1);
    VeloraCloud::shared().setRecordErrorForTesting(nullptr);
    // Lets the construction's attribution warm-up finish inside the temp roots.
    vc::AttributionIDRecorder::shared().getValue(0);
}

}  // namespace
