#include "Foundation/DateText.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace foundation {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Built-in division rounds towards zero, which would put moments just before 1970 in the wrong
// second or day. This rounds down: -1 / 1'000'000 is 0, but floorDiv gives -1.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

// Expects a day that isValidDay accepts. The conversion itself doesn't refuse a day past the
// month's end but rolls it over, so 31 April would count as 1 May.
std::int64_t daysSince1970(int year, int month, int day) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                    std::chrono::day(static_cast<unsigned>(day)))
        .time_since_epoch()
        .count();
}

bool isValidDay(int year, int month, int day) {
    return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                       std::chrono::day(static_cast<unsigned>(day)))
        .ok();
}

// From the remainder, never from value - quotient * divisor, whose product
// leaves int64's range at its lower end.
std::int64_t floorMod(std::int64_t value, std::int64_t divisor) {
    const std::int64_t remainder = value % divisor;
    return remainder != 0 && ((remainder < 0) != (divisor < 0)) ? remainder + divisor : remainder;
}

struct CivilDay {
    std::int64_t year;
    int month;
    int day;
};

// The proleptic Gregorian day `days` after 1970-01-01, for every count a Date
// can hold; the library's year type stops at ±32767, far short of that.
CivilDay civilDay(std::int64_t days) {
    const std::int64_t shifted = days + 719'468;  // from 0000-03-01, so leap days end a year
    const std::int64_t era = floorDiv(shifted, 146'097);
    const std::int64_t dayOfEra = shifted - era * 146'097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

DateComponents gmtComponents(std::int64_t microseconds) {
    const std::int64_t seconds = floorDiv(microseconds, kMicrosPerSecond);
    const std::int64_t secondOfDay = floorMod(seconds, kSecondsPerDay);
    const CivilDay civil = civilDay(floorDiv(seconds, kSecondsPerDay));
    DateComponents components;
    components.year = static_cast<int>(civil.year);
    components.month = civil.month;
    components.day = civil.day;
    components.hour = static_cast<int>(secondOfDay / 3600);
    components.minute = static_cast<int>(secondOfDay / 60 % 60);
    components.second = static_cast<int>(secondOfDay % 60);
    components.microsecond = static_cast<int>(floorMod(microseconds, kMicrosPerSecond));
    return components;
}

// The wall-clock fields read as if they were GMT, in seconds since 1970.
std::int64_t wallClockSeconds(const DateComponents& c) {
    return daysSince1970(c.year, c.month, c.day) * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second;
}

std::optional<std::int64_t> localWallClockToSeconds(const DateComponents& c) {
    tzset();
    std::tm fields{};
    // A tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    fields.tm_min = c.minute;
    fields.tm_sec = c.second;
    // A negative value makes mktime work out for itself whether daylight saving time applies at
    // that wall-clock time.
    fields.tm_isdst = -1;
    // mktime leaves tm_wday alone only when it fails; -1 is also a valid result.
    fields.tm_wday = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (fields.tm_wday == -1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

// A forward-only reader over a text it doesn't own, so the text must outlive it. A failed take
// leaves the position alone, which lets a caller try another character. A failed digits call may
// already have consumed some, so the parser gives up after one.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    bool peek(char c) const { return position_ < text_.size() && text_[position_] == c; }
    bool take(char c) {
        if (!peek(c)) {
            return false;
        }
        ++position_;
        return true;
    }
    bool digits(int width, int& value) {
        value = 0;
        for (int i = 0; i < width; ++i) {
            if (position_ >= text_.size() || text_[position_] < '0' || text_[position_] > '9') {
                return false;
            }
            value = value * 10 + (text_[position_++] - '0');
        }
        return true;
    }
    // A run of digits, at most `max` of them; returns how many were read and
    // their value scaled to microseconds (digits past the sixth truncated).
    int fraction(int max, int& microseconds) {
        // The count tells the caller about the limit: one digit too many returns max + 1 at once,
        // leaving the value unscaled. Otherwise "123" becomes 123 and is padded to 123000, while
        // "1234567" gives 123456 with a count of 7.
        int count = 0;
        microseconds = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (count == max) {
                return max + 1;
            }
            if (count < 6) {
                microseconds = microseconds * 10 + (text_[position_] - '0');
            }
            ++count;
            ++position_;
        }
        for (int i = count; i < 6; ++i) {
            microseconds *= 10;
        }
        return count;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

DateComponents dateComponents(Date date, TimeZoneKind zone) {
    const std::int64_t microseconds = date.microsecondsSince1970();
    if (zone == TimeZoneKind::gmt) {
        return gmtComponents(microseconds);
    }
    tzset();
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(microseconds, kMicrosPerSecond));
    std::tm fields{};
    if (localtime_r(&seconds, &fields) == nullptr) {
        return gmtComponents(microseconds);
    }
    const auto offset = static_cast<std::int64_t>(fields.tm_gmtoff);
    DateComponents components = gmtComponents((date + std::chrono::seconds(offset)).microsecondsSince1970());
    components.utcOffsetSeconds = static_cast<int>(offset);
    return components;
}

DateTextForm DateTextForm::spaceSeparatedZ() {
    return DateTextForm{true, ' ', Zone::literalZ, 6, 6, 6};
}

DateTextForm DateTextForm::unzonedGMT() {
    return DateTextForm{true, 'T', Zone::gmt, 6, 6, 6};
}

DateTextForm DateTextForm::iso8601(bool fractionalSeconds) {
    return fractionalSeconds ? DateTextForm{true, 'T', Zone::designator, 1, 9, 3}
                             : DateTextForm{true, 'T', Zone::designator, 0, 0, 0};
}

DateTextForm DateTextForm::rfc3339() {
    return DateTextForm{true, 'T', Zone::designator, 0, 9, 6};
}

DateTextForm DateTextForm::day(TimeZoneKind zone) {
    // The separator has no effect here, since it is looked at only when hasTime is true.
    return DateTextForm{false, 'T', zone == TimeZoneKind::gmt ? Zone::gmt : Zone::local, 0, 0, 0};
}

// Changes only what is accepted when reading; writtenFractionDigits keeps its value.
DateTextForm DateTextForm::withFractionDigits(int min, int max) const {
    DateTextForm form = *this;
    form.minFractionDigits = min;
    form.maxFractionDigits = max;
    return form;
}

namespace {

// The moment a text names in `form`, before the check of its years.
std::optional<std::int64_t> parseMicroseconds(std::string_view text, const DateTextForm& form) {
    Cursor cursor(text);
    DateComponents c;
    // Each call moves the cursor, so the checks must stay in the order of the text. The || stops
    // at the first one that fails.
    if (!cursor.digits(4, c.year) || !cursor.take('-') || !cursor.digits(2, c.month) || !cursor.take('-') ||
        !cursor.digits(2, c.day)) {
        return std::nullopt;
    }
    // isValidDay knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 doesn't. Year
    // 0000 passes here and is refused later by isWithinYears.
    if (c.month < 1 || c.month > 12 || c.day < 1 || !isValidDay(c.year, c.month, c.day)) {
        return std::nullopt;
    }
    if (form.hasTime) {
        if (!cursor.take(form.dateTimeSeparator) || !cursor.digits(2, c.hour) || !cursor.take(':') ||
            !cursor.digits(2, c.minute) || !cursor.take(':') || !cursor.digits(2, c.second)) {
            return std::nullopt;
        }
        // A leap second written as 23:59:60 is refused too.
        if (c.hour > 23 || c.minute > 59 || c.second > 59) {
            return std::nullopt;
        }
        int fractionDigits = 0;
        if (cursor.take('.')) {
            fractionDigits = cursor.fraction(form.maxFractionDigits, c.microsecond);
            // A point must be followed by a digit, even in forms where the fraction is optional.
            if (fractionDigits == 0) {
                return std::nullopt;
            }
        }
        // Runs without a point as well, so a form that requires a fraction refuses a text lacking
        // one. The upper test catches the max + 1 that fraction returns.
        if (fractionDigits < form.minFractionDigits || fractionDigits > form.maxFractionDigits) {
            return std::nullopt;
        }
    }

    std::int64_t offsetSeconds = 0;
    bool onLocalClock = false;
    switch (form.zone) {
        case DateTextForm::Zone::gmt:
            break;
        case DateTextForm::Zone::local:
            onLocalClock = true;
            break;
        case DateTextForm::Zone::literalZ:
            if (!cursor.take('Z')) {
                return std::nullopt;
            }
            break;
        case DateTextForm::Zone::designator:
            if (!cursor.take('Z')) {
                const bool ahead = cursor.take('+');
                if (!ahead && !cursor.take('-')) {
                    return std::nullopt;
                }
                int hours = 0;
                int minutes = 0;
                if (!cursor.digits(2, hours) || !cursor.take(':') || !cursor.digits(2, minutes) || hours > 23 ||
                    minutes > 59) {
                    return std::nullopt;
                }
                // Positive means the clock is ahead of GMT, so the offset is subtracted below:
                // 10:00:00+02:00 gives 7200 and names 08:00:00 GMT.
                offsetSeconds = (ahead ? 1 : -1) * (hours * 3600 + minutes * 60);
            }
            break;
    }
    // This also refuses a zone designator in forms that have none, such as a "Z" after an unzoned
    // GMT text.
    if (!cursor.atEnd()) {
        return std::nullopt;
    }

    std::int64_t seconds = 0;
    if (onLocalClock) {
        auto local = localWallClockToSeconds(c);
        if (!local) {
            return std::nullopt;
        }
        seconds = *local;
    } else {
        seconds = wallClockSeconds(c) - offsetSeconds;
    }
    // The fraction is added forwards in time before 1970 too: 23:59:59.999999 on 1969-12-31 is
    // -1'000'000 + 999'999 = -1.
    return seconds * kMicrosPerSecond + c.microsecond;
}

bool isWithinYears(std::int64_t microseconds) {
    return microseconds >= kEarliestDateTextMicroseconds && microseconds <= kLatestDateTextMicroseconds;
}

}  // namespace

std::optional<Date> parseDate(std::string_view text, const DateTextForm& form) {
    auto microseconds = parseMicroseconds(text, form);
    // The range applies to the moment after its offset: 0001-01-01T00:30:00+01:00 falls in year 0
    // and is refused.
    if (!microseconds || !isWithinYears(*microseconds)) {
        return std::nullopt;
    }
    return Date::fromMicrosecondsSince1970(*microseconds);
}

bool isDateTextOutsideYears(std::string_view text) {
    // No text fits more than one of these forms, because they differ in separator or in having a
    // zone or a time. The first that parses therefore settles the answer, and a malformed text
    // falls through to false.
    for (const DateTextForm& form : {DateTextForm::rfc3339(), DateTextForm::spaceSeparatedZ().withFractionDigits(0, 9),
                                     DateTextForm::unzonedGMT().withFractionDigits(0, 9),
                                     DateTextForm::day(TimeZoneKind::gmt)}) {
        if (auto microseconds = parseMicroseconds(text, form)) {
            return !isWithinYears(*microseconds);
        }
    }
    return false;
}

std::string formatDate(Date date, const DateTextForm& form) {
    const DateComponents c =
        dateComponents(date, form.zone == DateTextForm::Zone::local ? TimeZoneKind::local : TimeZoneKind::gmt);
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
    if (form.hasTime) {
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                                "%c%02d:%02d:%02d", form.dateTimeSeparator, c.hour, c.minute, c.second);
        // The components hold six fractional digits, so no more than six can be written.
        const int digits = std::min(form.writtenFractionDigits, 6);
        if (digits > 0) {
            int fraction = c.microsecond;
            // Dropping digits truncates instead of rounding, so .999999 written with three digits
            // is .999 and never carries into the next second. The padded width below keeps leading
            // zeros: 5000 microseconds become .005.
            for (int i = digits; i < 6; ++i) {
                fraction /= 10;
            }
            length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%0*d",
                                    digits, fraction);
        }
    }
    std::string text(buffer, static_cast<std::size_t>(length));
    if (form.zone == DateTextForm::Zone::literalZ || form.zone == DateTextForm::Zone::designator) {
        // Correct for both zones because their components were taken on the GMT clock face above.
        text += 'Z';
    }
    return text;
}

}  // namespace foundation
