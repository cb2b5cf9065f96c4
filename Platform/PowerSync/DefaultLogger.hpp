#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "PowerSync/Logger.hpp"

namespace powersync {

// Passes every message at or above `minSeverity` to each writer in order.
// Without a writer list it writes to standard error (ConsoleLogWriter).
class DefaultLogger : public Logger {
public:
    explicit DefaultLogger(LogSeverity minSeverity = LogSeverity::debug,
                           std::optional<std::vector<std::shared_ptr<LogWriter>>> writers = std::nullopt);

    void log(LogSeverity severity, std::string_view tag, std::string_view message) override;

    LogSeverity minSeverity() const { return minSeverity_; }

private:
    LogSeverity minSeverity_;
    std::vector<std::shared_ptr<LogWriter>> writers_;
};

// One line per message on standard error: "[severity] tag: message".
class ConsoleLogWriter : public LogWriter {
public:
    void write(LogSeverity severity, std::string_view tag, std::string_view message) override;
};

}  // namespace powersync
