/*
 * Checks the instance logger, which puts its own name before the class prefix, logs the line as
 * VelLogger does, and then hands the error of an error-level line to a callback. Tests observe the
 * lines through LogCapture.
 */
#include "VeloraCloudCommon/VeloraLogger.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Foundation/Error.hpp"
#include "support/LogCapture.hpp"

namespace {

using vccommon::VeloraLogger;
using Level = vccommon::VelLogger::Level;

TEST(VeloraLoggerTest, ErrorLevelLinesReachTheCallbackAfterBeingLogged) {
    vctest::LogCapture capture;
    std::vector<std::string> handed;
    std::size_t linesWhenHanded = 0;
    VeloraLogger logger("VeloraCloud", [&](const std::exception_ptr& error) {
        handed.push_back(foundation::describe(error));
        // Counting inside the callback shows the order: 3 means the failed line was already
        // captured when its error arrived, while 2 would mean the callback ran first.
        linesWhenHanded = capture.records().size();
    });

    logger.logWithClassPrefix("VeloraCloud/DeviceUpserter", "performUpsert()", "upserting", Level::info());
    logger.logWithClassPrefix("VeloraCloud/DeviceUpserter", "performUpsert()", "not an error", Level::warning());
    logger.logWithClassPrefix("VeloraCloud/DeviceUpserter", "performUpsert()", "failed",
                              Level::error(std::runtime_error("timeout")));

    // The info and warning lines carry no error, so the callback runs once.
    EXPECT_EQ(handed, std::vector<std::string>{"timeout"});
    EXPECT_EQ(linesWhenHanded, 3u);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].text(), "[error] VeloraCloud | VeloraCloud/DeviceUpserter performUpsert(): failed (error: timeout)");
}

TEST(VeloraLoggerTest, WorksWithoutACallback) {
    vctest::LogCapture capture;
    // A null callback is allowed, and an error line is still logged.
    VeloraLogger logger("VeloraCloud", nullptr);
    logger.logWithClassPrefix("VeloraCloud/X", "m()", "failed", Level::error(std::runtime_error("e")));
    EXPECT_TRUE(capture.hasMessage("failed"));
}

}  // namespace
