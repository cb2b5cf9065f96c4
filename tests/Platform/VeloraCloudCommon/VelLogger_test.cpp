/*
 * Checks the static logger, which forms a line from a level, a class prefix, a method and an
 * optional message. Lines reach a living LogCapture and the shared store, while stderr receives
 * those at or above a settable threshold. Store and threshold are static state that outlasts a
 * test, so a test must not assume a fresh start. The last test covers the text form of errors.
 */
#include "VeloraCloudCommon/VelLogger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "Foundation/Error.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "support/LogCapture.hpp"

namespace {

using vccommon::VelLogger;
using Level = VelLogger::Level;

TEST(VelLoggerTest, LinesCarryWhatTheCallerGave) {
    vctest::LogCapture capture;
    VelLogger::logWithClassPrefix("SessionEnforcer", "performEnforce()", "enforcing", Level::info());
    // Without a message the colon after the method is left out as well.
    VelLogger::logWithClassPrefix("VeloraCloud", "setup()", std::nullopt, Level::debug());
    VelLogger::logWithClassPrefix("VeloraCloud", "setup()", "Already set up.",
                                  Level::error(foundation::NSError("VelModels", 2)));
    EXPECT_THAT(capture.lines(), ::testing::ElementsAre(
                                     "[info] SessionEnforcer performEnforce(): enforcing",
                                     "[debug] VeloraCloud setup()",
                                     "[error] VeloraCloud setup(): Already set up. (error: Error Domain=VelModels Code=2)"));
    const auto stored = VelLogger::store().recent();
    ASSERT_FALSE(stored.empty());
    // Earlier tests may have filled the shared store, so the check looks at its last line only.
    EXPECT_EQ(stored.back().message, "Already set up.");
}

TEST(VelLoggerTest, StderrGetsOnlyLinesAtOrAboveTheThreshold) {
    // Info ranks below notice and error above it, so "quiet" is missing from stderr and the other
    // two lines appear.
    VelLogger::setStderrThreshold(Level::Kind::notice);
    ::testing::internal::CaptureStderr();
    VelLogger::logWithClassPrefix("T", "m()", "quiet", Level::info());
    VelLogger::logWithClassPrefix("T", "m()", "noticed", Level::notice());
    VelLogger::logWithClassPrefix("T", "m()", "failed", Level::error(std::runtime_error("boom")));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[notice] T m(): noticed\n[error] T m(): failed (error: boom)\n");

    // No threshold means no output to stderr at all, errors included. The test also leaves the
    // logger in this state for those that follow.
    VelLogger::setStderrThreshold(std::nullopt);
    ::testing::internal::CaptureStderr();
    VelLogger::logWithClassPrefix("T", "m()", "silenced", Level::error(std::runtime_error("boom")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(VelLogger::stderrThreshold(), std::nullopt);
}

TEST(VelLoggerTest, CaptureSeesLinesFromOtherThreadsAndStopsWhenGone) {
    auto capture = std::make_unique<vctest::LogCapture>();
    // Joining the temporary thread makes sure the line has been logged before the check.
    std::jthread([] { VelLogger::logWithClassPrefix("T", "worker()", "from a worker", Level::info()); }).join();
    EXPECT_TRUE(capture->hasMessage("from a worker"));
    // Ends the first capture before the second begins; the later one must see its single line
    // once.
    capture.reset();
    vctest::LogCapture later;
    VelLogger::logWithClassPrefix("T", "m()", "after", Level::info());
    EXPECT_EQ(later.records().size(), 1u);
}

TEST(ErrorTextTest, ShowsTheDefaultTextualForm) {
    const foundation::NSError error("Auth", 3, "Bad token");
    EXPECT_EQ(vccommon::String::error(error), "Error: Error Domain=Auth Code=3 \"Bad token\"");
    EXPECT_EQ(vccommon::String::error(std::make_exception_ptr(error)), "Error: Error Domain=Auth Code=3 \"Bad token\"");
    EXPECT_EQ(vccommon::String::error(std::runtime_error("disk full")), "Error: disk full");
}

}  // namespace
