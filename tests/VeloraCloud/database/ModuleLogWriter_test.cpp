// The sync database's lines go where the framework's own go, by its levels.
#include "VeloraCloud/database/ModuleLogWriter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/database/UserDatabaseAccessor.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using vccommon::LogLevel;
using powersync::LogSeverity;

// Errors logged here reach no host.
class ModuleLogWriterTest : public ::testing::Test {
protected:
    ModuleLogWriterTest() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
    }
    ~ModuleLogWriterTest() override { InjectedValues::logger().resetForTesting(); }

    // Picks by tag because the capture can hold lines of other origin too. The order of logging is
    // kept, which the comparison by index below depends on.
    std::vector<vccommon::LogRecord> recordsTagged(const std::string& tag) const {
        std::vector<vccommon::LogRecord> found;
        for (const auto& record : logs.records()) {
            if (record.tag == tag) found.push_back(record);
        }
        return found;
    }

    vctest::LogCapture logs;
};

// verbose and debug both become debug, while the other three keep their own level, so the five
// lines come out as debug, debug, info, warning, error.
TEST_F(ModuleLogWriterTest, EachSeverityBecomesTheModuleLoggersLevel) {
    struct Case {
        LogSeverity severity;
        LogLevel::Kind level;
    };
    const Case cases[] = {
        {LogSeverity::verbose, LogLevel::Kind::debug}, {LogSeverity::debug, LogLevel::Kind::debug},
        {LogSeverity::info, LogLevel::Kind::info},     {LogSeverity::warning, LogLevel::Kind::warning},
        {LogSeverity::error, LogLevel::Kind::error},
    };
    vc::ModuleLogWriter writer;
    // Each message carries the name of its severity, so a lost or swapped line shows in the text
    // even where two severities share a level.
    for (const Case& c : cases) writer.write(c.severity, "PowerSync/Watch", std::string("line ") + powersync::severityName(c.severity));

    const auto records = recordsTagged("PowerSync/Watch");
    // Has to stop the test on a mismatch: the loop uses the position of a record as an index into
    // cases and would run past its end if there were more records.
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(powersync::severityName(cases[i].severity));
        EXPECT_EQ(records[i].level, cases[i].level);
        EXPECT_EQ(records[i].context, "VeloraCloud");
        EXPECT_EQ(records[i].methodName, vc::ModuleLogWriter::methodName);
        EXPECT_EQ(records[i].message, std::string("line ") + powersync::severityName(cases[i].severity));
    }
    // The last case is the error one, and its message is expected again as the error description.
    EXPECT_EQ(records.back().errorDescription, "line error");
}

TEST_F(ModuleLogWriterTest, WithTheLoggerSlotEmptyLinesAreDropped) {
    // Leaves the writer with no logger to hand the line to. The call must still return normally,
    // even for an error, and leave no record.
    InjectedValues::logger().set(nullptr);
    vc::ModuleLogWriter().write(LogSeverity::error, "PowerSync/Watch", "watch ended");
    EXPECT_TRUE(recordsTagged("PowerSync/Watch").empty());
}

// The user database's talkative lines stay off stderr below its threshold.
TEST_F(ModuleLogWriterTest, TheUserDatabaseLogsThroughTheModuleLogger) {
    vctest::TempDir container{"vc-module-log"};
    // The threshold holds for the whole process, so it is saved here and put back after the
    // capture. A debug line lies below warning: it must stay off stderr and yet reach the log
    // capture.
    const auto threshold = vccommon::VelLogger::stderrThreshold();
    vccommon::VelLogger::setStderrThreshold(LogLevel::Kind::warning);
    testing::internal::CaptureStderr();
    {
        // The callback answers with the temp folder whatever name it is asked for, so the database
        // file is made there.
        auto database = vc::UserDatabaseAccessor::defaultGetUserDatabase(
            {}, [&](const std::string&) -> std::optional<std::filesystem::path> { return container.path(); });
        // It opens at its first use.
        database->getAll("SELECT 1", {}, [](const powersync::SqlCursor& row) { return row.getString(0); });
        // Closed while stderr is still being captured, so lines logged on closing are covered by
        // the check too.
        database->close();
    }
    const std::string written = testing::internal::GetCapturedStderr();
    vccommon::VelLogger::setStderrThreshold(threshold);

    EXPECT_EQ(written.find("PowerSync/Database"), std::string::npos) << written;
    const auto records = recordsTagged("PowerSync/Database");
    ASSERT_FALSE(records.empty());
    // The first line with this tag is the one about opening, at debug level. Finding it here shows
    // that the line was logged and not merely silenced.
    EXPECT_EQ(records.front().level, LogLevel::Kind::debug);
    EXPECT_TRUE(records.front().message && records.front().message->starts_with("opened ")) << records.front().text();
}

}  // namespace
