/*
 * Turns log records into lines of text. line() joins the pieces in order: date() for the time,
 * messageText() for the content, then the level's name. The time zone matters to date() alone,
 * which is why messageText() can be static.
 */
#include "VeloraCloud/debug/DebugLogFormatter.hpp"

#include <cstdio>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/LogLevel.hpp"

namespace vc {

std::string DebugLogFormatter::date(std::chrono::system_clock::time_point time) const {
    const auto parts = foundation::dateComponents(foundation::Date::fromTimePoint(time), zone_);
    char text[96];
    // The division drops the rest of the millisecond: 123999 microseconds print as ".123".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.year, parts.month, parts.day,
                  parts.hour, parts.minute, parts.second, parts.microsecond / 1000);
    return text;
}

std::string DebugLogFormatter::messageText(const vccommon::LogRecord& record) {
    std::string text;
    if (!record.context.empty()) {
        text += record.context;
        text += " | ";
    }
    text += record.tag;
    text += ' ';
    text += record.methodName;
    // A message that is present but empty still adds ": ", since presence is tested, not length.
    if (record.message) {
        text += ": ";
        text += *record.message;
    }
    if (record.errorDescription) {
        text += " (error: ";
        text += *record.errorDescription;
        text += ')';
    }
    return text;
}

std::string DebugLogFormatter::line(const vccommon::LogRecord& record) const {
    std::string text = date(record.time);
    text += ' ';
    text += messageText(record);
    text += " [";
    text += vccommon::LogLevel::name(record.level);
    // Each line brings its own line feed, so lines can be appended to one another without a
    // separator.
    text += "] \n";
    return text;
}

}  // namespace vc
