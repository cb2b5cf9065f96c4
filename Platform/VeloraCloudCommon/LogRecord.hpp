#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "VeloraCloudCommon/LogLevel.hpp"

namespace vccommon {

// One logged line, exactly as the caller gave it; the logger adds only the
// time and, for the error level, the carried error's description.
struct LogRecord {
    std::chrono::system_clock::time_point time;
    LogLevel::Kind level = LogLevel::Kind::debug;
    std::string context;  // the module logger's context; empty for the static logger
    std::string tag;      // class prefix or file tag
    std::string methodName;
    std::optional<std::string> message;
    std::optional<std::string> errorDescription;

    // "[<level>] <context> | <tag> <methodName>: <message> (error: <description>)",
    // each optional part only when present. No timestamp, so lines compare stably.
    std::string text() const;
};

}  // namespace vccommon
