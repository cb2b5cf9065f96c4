#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace foundation {

namespace detail {

// Dates come from outside (stored numbers, server texts) and may sit at the
// edge of the range; a zone offset or a timeout added to one stays at that
// edge instead of wrapping round to the far side of the calendar.
constexpr std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return sum;
}

constexpr std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

}  // namespace detail

// A point in time, held as whole microseconds since 1970-01-01 00:00:00 UTC.
// Microseconds are the finest unit the stored date texts carry, so a date
// survives a round trip through them unchanged.
class Date {
public:
    using Duration = std::chrono::microseconds;

    // Seconds from 1970-01-01 to 2001-01-01, the reference date of numeric timestamps.
    static constexpr std::int64_t kReferenceDateSecondsSince1970 = 978307200;

    // The 1970 epoch.
    constexpr Date() = default;

    // The system clock's current time.
    static Date now();
    static constexpr Date fromMicrosecondsSince1970(std::int64_t microseconds) { return Date(microseconds); }
    // Rounded to the nearest microsecond; NaN gives the epoch, values beyond
    // the representable range are clamped to it.
    static Date fromSecondsSince1970(double seconds);
    // Seconds after 2001-01-01 00:00:00 UTC, rounded like fromSecondsSince1970.
    static Date fromSecondsSinceReferenceDate(double seconds);
    static Date fromTimePoint(std::chrono::system_clock::time_point timePoint);

    constexpr std::int64_t microsecondsSince1970() const { return microseconds_; }
    double secondsSince1970() const;
    double secondsSinceReferenceDate() const;
    // Seconds from `other` to this date: positive when this date is later.
    double secondsSince(Date other) const;
    // Clamped to the clock's range, which is narrower than a Date's.
    std::chrono::system_clock::time_point timePoint() const;

    // Durations of whole seconds, milliseconds or microseconds convert
    // implicitly. Results beyond the range stop at its first or last moment.
    constexpr Date operator+(Duration duration) const {
        return Date(detail::saturatingSum(microseconds_, duration.count()));
    }
    constexpr Date operator-(Duration duration) const {
        return Date(detail::saturatingDifference(microseconds_, duration.count()));
    }
    constexpr Duration operator-(Date other) const {
        return Duration(detail::saturatingDifference(microseconds_, other.microseconds_));
    }
    constexpr Date& operator+=(Duration duration) { return *this = *this + duration; }
    constexpr Date& operator-=(Duration duration) { return *this = *this - duration; }
    // Adds fractional seconds, rounded to the nearest microsecond, stopping at
    // the range's ends like the operators.
    Date addingSeconds(double seconds) const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(std::int64_t microseconds) : microseconds_(microseconds) {}

    std::int64_t microseconds_ = 0;
};

}  // namespace foundation

template <>
struct std::hash<foundation::Date> {
    std::size_t operator()(const foundation::Date& date) const noexcept {
        return std::hash<std::int64_t>{}(date.microsecondsSince1970());
    }
};
