#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace foundation {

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
    std::chrono::system_clock::time_point timePoint() const;

    // Durations of whole seconds, milliseconds or microseconds convert implicitly.
    constexpr Date operator+(Duration duration) const { return Date(microseconds_ + duration.count()); }
    constexpr Date operator-(Duration duration) const { return Date(microseconds_ - duration.count()); }
    constexpr Duration operator-(Date other) const { return Duration(microseconds_ - other.microseconds_); }
    constexpr Date& operator+=(Duration duration) {
        microseconds_ += duration.count();
        return *this;
    }
    constexpr Date& operator-=(Duration duration) {
        microseconds_ -= duration.count();
        return *this;
    }
    // Adds fractional seconds, rounded to the nearest microsecond.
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
