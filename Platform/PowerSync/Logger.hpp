#pragma once

#include <string_view>

namespace powersync {

// From the most talkative to the most severe.
enum class LogSeverity { verbose, debug, info, warning, error };

const char* severityName(LogSeverity severity);

// Where the database reports what it does. Implementations must be
// thread-safe: every connection and the watch thread log.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(LogSeverity severity, std::string_view tag, std::string_view message) = 0;
};

// One destination of a DefaultLogger. Thread-safe like Logger.
class LogWriter {
public:
    virtual ~LogWriter() = default;
    virtual void write(LogSeverity severity, std::string_view tag, std::string_view message) = 0;
};

}  // namespace powersync
