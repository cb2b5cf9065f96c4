#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"

namespace foundation {

// Which clock face a date text is read on when it carries no zone of its own.
enum class TimeZoneKind {
    gmt,    // zero offset, whatever the process's TZ says
    local,  // the process's time zone (TZ, else the system's)
};

// A calendar date and time of day as shown on one clock face.
struct DateComponents {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    int utcOffsetSeconds = 0;  // of the clock face the components were read on
};

DateComponents dateComponents(Date date, TimeZoneKind zone);

// One text shape of a date: "yyyy-MM-dd", optionally followed by the separator
// and "HH:mm:ss", an optional fraction of a second ("." and digits) and a zone.
// Parsing is strict: every field has its exact width and range, and nothing may
// follow the text. Fractions beyond microseconds are truncated when read.
struct DateTextForm {
    enum class Zone {
        gmt,         // no designator; the time is GMT
        local,       // no designator; the time is on the process's clock face
        literalZ,    // a trailing "Z"; the time is GMT
        designator,  // "Z" or an offset "+HH:MM" / "-HH:MM"; written as "Z"
    };

    bool hasTime = true;  // false: the calendar day alone, read as its midnight
    char dateTimeSeparator = 'T';
    Zone zone = Zone::designator;
    int minFractionDigits = 0;      // accepted when reading (0 = the fraction may be absent)
    int maxFractionDigits = 9;      // accepted when reading (0 = no fraction allowed)
    int writtenFractionDigits = 0;  // written (0-6; 0 writes no fraction)

    // "yyyy-MM-dd HH:mm:ss.SSSSSS'Z'": GMT, six fractional digits, a literal Z.
    static DateTextForm spaceSeparatedZ();
    // "yyyy-MM-dd'T'HH:mm:ss.SSSSSS": no zone, taken as GMT.
    static DateTextForm unzonedGMT();
    // Internet date-time ("2024-05-01T10:00:00.123Z", "...+02:00"). With
    // fractional seconds: 1-9 digits required when read, 3 written; without:
    // none allowed.
    static DateTextForm iso8601(bool fractionalSeconds);
    // RFC 3339 timestamps as auth servers send them: fraction optional (0-9
    // digits read, 6 written), "Z" or an offset.
    static DateTextForm rfc3339();
    // "yyyy-MM-dd" on the given clock face.
    static DateTextForm day(TimeZoneKind zone);

    // The same form accepting min..max fractional digits when read.
    DateTextForm withFractionDigits(int min, int max) const;
};

// The moments a date text can name: years 1 to 9999, GMT. A date outside them
// would be written with a year of five digits or none, which no reader
// (ours included) accepts, so parseDate refuses texts that land outside them,
// also through their zone offset ("9999-12-31T23:59:59-01:00").
inline constexpr std::int64_t kEarliestDateTextMicroseconds = -62'135'596'800'000'000;  // 0001-01-01T00:00:00Z
inline constexpr std::int64_t kLatestDateTextMicroseconds = 253'402'300'799'999'999;  // 9999-12-31T23:59:59.999999Z

std::optional<Date> parseDate(std::string_view text, const DateTextForm& form);
std::string formatDate(Date date, const DateTextForm& form);

// Whether `text` is a well-formed date text (any separator, zone and fraction
// the forms above allow) that parseDate refuses only for naming a moment
// outside years 1 to 9999: lets a decoder say why it refused the text.
bool isDateTextOutsideYears(std::string_view text);

}  // namespace foundation
