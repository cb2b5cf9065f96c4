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
    return secondsSince(Date(kReferenceDateSecondsSince1970 * 1'000'000));
}

double Date::secondsSince(Date other) const {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(microseconds_, other.microseconds_, &difference)) {
        // Only dates far beyond any calendar get here; a double still holds their distance.
        return (static_cast<double>(microseconds_) - static_cast<double>(other.microseconds_)) / 1'000'000.0;
    }
    return static_cast<double>(difference) / 1'000'000.0;
}

std::chrono::system_clock::time_point Date::timePoint() const {
    using Clock = std::chrono::system_clock;
    // The clock counts finer units than a Date, so its range is the narrower one.
    constexpr auto latest = std::chrono::duration_cast<Duration>(Clock::duration::max()).count();
    constexpr auto earliest = std::chrono::duration_cast<Duration>(Clock::duration::min()).count();
    if (microseconds_ >= latest) {
        return Clock::time_point::max();
    }
    if (microseconds_ <= earliest) {
        return Clock::time_point::min();
    }
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Duration(microseconds_)));
}

Date Date::addingSeconds(double seconds) const {
    return Date(detail::saturatingSum(microseconds_, roundedMicroseconds(seconds)));
}

}  // namespace foundation
