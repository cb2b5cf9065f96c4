#pragma once

#include <chrono>
#include <string>

#include "Foundation/DateText.hpp"
#include "VeloraCloudCommon/LogRecord.hpp"

namespace vc {

// How the full debug text shows the in-memory log: one line per entry,
// "<yyyy-MM-dd HH:mm:ss.SSS> <message text> [<level>] ". The clock face is
// the device's own unless a test pins it.
class DebugLogFormatter {
public:
    explicit DebugLogFormatter(foundation::TimeZoneKind zone = foundation::TimeZoneKind::local) : zone_(zone) {}

    // "2024-01-01 09:30:05.123", milliseconds truncated.
    std::string date(std::chrono::system_clock::time_point time) const;
    // The entry as the log section shows it, ending with "] " and a line feed.
    std::string line(const vccommon::LogRecord& record) const;
    // What the entry says, without its time and level: "<context> | <tag>
    // <method>: <message> (error: <description>)", each part when present.
    static std::string messageText(const vccommon::LogRecord& record);

private:
    foundation::TimeZoneKind zone_;
};

}  // namespace vc
