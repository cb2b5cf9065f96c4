/*
 * Converts seconds given as doubles and system-clock time points to and from the whole
 * microseconds a Date holds. Seconds given as a double pass through roundedMicroseconds, so
 * rounding and clamping follow one rule.
 */
#include "Foundation/Date.hpp"

#include <cmath>

#include "Foundation/SaturatingCast.hpp"

namespace foundation {

namespace {

std::int64_t roundedMicroseconds(double seconds) { return saturatingInt64(std::round(seconds * 1'000'000.0)); }

}  // namespace

Date Date::now() { return fromTimePoint(std::chrono::system_clock::now()); }

Date Date::fromSecondsSince1970(double seconds) { return Date(roundedMicroseconds(seconds)); }

Date Date::fromSecondsSinceReferenceDate(double seconds) {
    return fromSecondsSince1970(seconds + static_cast<double>(kReferenceDateSecondsSince1970));
}

Date Date::fromTimePoint(std::chrono::system_clock::time_point timePoint) {
    // Floor rather than truncation keeps order before 1970: on a clock with nanosecond ticks, one
    // nanosecond before the epoch becomes -1 microsecond, not 0.
    return Date(std::chrono::floor<Duration>(timePoint.time_since_epoch()).count());
}

double Date::secondsSince1970() const { return static_cast<double>(microseconds_) / 1'000'000.0; }

double Date::secondsSinceReferenceDate() const {
    // The shift to 2001 is done in integers, before the conversion to double can drop low digits.
    return static_cast<double>(microseconds_ - kReferenceDateSecondsSince1970 * 1'000'000) / 1'000'000.0;
}

double Date::secondsSince(Date other) const {
    return static_cast<double>(microseconds_ - other.microseconds_) / 1'000'000.0;
}

std::chrono::system_clock::time_point Date::timePoint() const {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Duration(microseconds_)));
}

Date Date::addingSeconds(double seconds) const {
    return Date(microseconds_ + roundedMicroseconds(seconds));
}

}  // namespace foundation
