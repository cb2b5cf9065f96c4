#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "VeloraCloudCommon/LogLevel.hpp"
#include "VeloraCloudCommon/LogRecord.hpp"
#include "VeloraCloudCommon/LogStore.hpp"

namespace vccommon {

// The process-wide logger. Every line goes to the in-memory store of recent
// lines and to each registered observer; lines at or above the stderr
// threshold also go to stderr. Logging is synchronous and callable from any
// thread. The logger writes only what the caller passes: callers must keep
// secrets (tokens, keys, bodies) out of their messages.
class VelLogger {
public:
    using Level = LogLevel;
    using Observer = std::function<void(const LogRecord&)>;
    using ObserverId = std::uint64_t;

    // `tag` is a class prefix such as "SessionEnforcer"; `methodName` the
    // calling method's signature text such as "performEnforce()".
    static void logWithClassPrefix(std::string_view tag, std::string_view methodName,
                                   const std::optional<std::string>& message, const Level& level);

    // The same, for a module logger: the line also names the module's `context`.
    static void logInContext(std::string_view context, std::string_view tag, std::string_view methodName,
                             const std::optional<std::string>& message, const Level& level);

    static LogStore& store();

    // Lines at or above `threshold` are copied to stderr; none silences
    // stderr. Defaults to the warning level.
    static void setStderrThreshold(std::optional<Level::Kind> threshold);
    static std::optional<Level::Kind> stderrThreshold();

    // Observers run on the logging thread, after the line is stored, with no
    // lock of the logger held. An observer may still be running for a line
    // that began before its removal returned, so it must own what it touches.
    static ObserverId addObserver(Observer observer);
    static void removeObserver(ObserverId id);
};

}  // namespace vccommon
