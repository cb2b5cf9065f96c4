/*
 * Log calls go through a logger to in-memory writers, whose lines are then compared to show which
 * severities pass the minimum and that several writers receive the same text.
 */
#include "PowerSync/DefaultLogger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace powersync;

namespace {

class CapturingWriter : public LogWriter {
public:
    void write(LogSeverity severity, std::string_view tag, std::string_view message) override {
        // Joins the three arguments with spaces, so a single comparison covers severity, tag and
        // text.
        lines.push_back(std::string(severityName(severity)) + " " + std::string(tag) + " " + std::string(message));
    }
    std::vector<std::string> lines;
};

}  // namespace

TEST(DefaultLoggerTest, PassesMessagesAtOrAboveTheMinimumToEveryWriter) {
    auto first = std::make_shared<CapturingWriter>();
    auto second = std::make_shared<CapturingWriter>();
    DefaultLogger logger(LogSeverity::info, std::vector<std::shared_ptr<LogWriter>>{first, second});
    // Debug lies below the info minimum and must reach neither writer; info itself equals the
    // minimum and passes.
    logger.log(LogSeverity::debug, "T", "hidden");
    logger.log(LogSeverity::info, "T", "shown");
    logger.log(LogSeverity::error, "T", "failed");
    EXPECT_EQ(first->lines, (std::vector<std::string>{"info T shown", "error T failed"}));
    EXPECT_EQ(second->lines, first->lines);
}

TEST(DefaultLoggerTest, LowestSeverityLetsEverythingThrough) {
    auto writer = std::make_shared<CapturingWriter>();
    DefaultLogger logger(LogSeverity::verbose, std::vector<std::shared_ptr<LogWriter>>{writer});
    logger.log(LogSeverity::verbose, "T", "chatty");
    EXPECT_EQ(writer->lines, (std::vector<std::string>{"verbose T chatty"}));
}
