/*
 * Checks a date kept as whole microseconds since 1970 in a signed 64-bit count. The tests turn
 * seconds into dates and back, shift dates by durations, and set them beside the system clock. One
 * rule runs through them: a result that would leave the 64-bit range stops at the nearest end and
 * does not wrap.
 */
#include "Foundation/Date.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

namespace {

using foundation::Date;
using namespace std::chrono_literals;

TEST(DateTest, ConvertsSecondsRoundingToTheMicrosecond) {
    EXPECT_EQ(Date::fromSecondsSince1970(1.5).microsecondsSince1970(), 1'500'000);
    // This is half a microsecond before 1970. Rounding takes it to -1, where truncation would give
    // 0.
    EXPECT_EQ(Date::fromSecondsSince1970(-0.0000005).microsecondsSince1970(), -1);
    // Doubles of this size lie about 0.24 microseconds apart, so rounding still finds the exact
    // count.
    EXPECT_EQ(Date::fromSecondsSince1970(1714557600.123456).microsecondsSince1970(), 1714557600123456);
    EXPECT_DOUBLE_EQ(Date::fromMicrosecondsSince1970(2'250'000).secondsSince1970(), 2.25);
    EXPECT_EQ(Date::fromSecondsSince1970(std::nan("")), Date());
    EXPECT_EQ(Date::fromSecondsSince1970(1e300).microsecondsSince1970(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Date::fromSecondsSince1970(-1e300).microsecondsSince1970(), std::numeric_limits<std::int64_t>::min());
}

TEST(DateTest, ReferenceDateIsTheStartOf2001) {
    EXPECT_EQ(Date::fromSecondsSinceReferenceDate(0).secondsSince1970(), 978307200.0);
    EXPECT_DOUBLE_EQ(Date::fromSecondsSince1970(978307260.5).secondsSinceReferenceDate(), 60.5);
}

TEST(DateTest, ArithmeticAndOrder) {
    const Date start = Date::fromMicrosecondsSince1970(1'000'000);
    const Date later = start + 1800s;
    EXPECT_EQ(later - start, std::chrono::microseconds(1800s));
    EXPECT_DOUBLE_EQ(later.secondsSince(start), 1800.0);
    EXPECT_DOUBLE_EQ(start.secondsSince(later), -1800.0);
    EXPECT_EQ(later - 1800s, start);
    EXPECT_EQ(start.addingSeconds(0.25), start + 250ms);
    EXPECT_LT(start, later);
    Date moving = start;
    moving += 5ms;
    moving -= 2ms;
    EXPECT_EQ(moving, start + 3ms);
    // start + 0s equals start and has to hash alike, so three entries leave two.
    EXPECT_EQ(std::unordered_set<Date>({start, start + 0s, later}).size(), 2u);
}

TEST(DateTest, ArithmeticStopsAtTheEndsOfTheRange) {
    constexpr auto maxMicros = std::numeric_limits<std::int64_t>::max();
    constexpr auto minMicros = std::numeric_limits<std::int64_t>::min();
    const Date latest = Date::fromMicrosecondsSince1970(maxMicros);
    const Date earliest = Date::fromMicrosecondsSince1970(minMicros);
    struct Case {
        const char* name;
        Date result;
        std::int64_t microseconds;
    };
    // Negative durations are listed because they swap the end at risk: latest - (-2h) overflows
    // upwards.
    const Case cases[] = {
        {"latest + 2 h", latest + 2h, maxMicros},
        {"latest - -2 h", latest - (-2h), maxMicros},
        {"earliest - 2 h", earliest - 2h, minMicros},
        {"earliest + -2 h", earliest + (-2h), minMicros},
        {"latest + 1e300 s", latest.addingSeconds(1e300), maxMicros},
        {"earliest + -1e300 s", earliest.addingSeconds(-1e300), minMicros},
        {"latest - 1 us", latest - 1us, maxMicros - 1},
        {"earliest + 1 us", earliest + 1us, minMicros + 1},
        {"latest += 1 s", [&] { Date d = latest; d += 1s; return d; }(), maxMicros},
        {"earliest -= 1 s", [&] { Date d = earliest; d -= 1s; return d; }(), minMicros},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.microsecondsSince1970(), c.microseconds) << c.name;
    }
    // The true gap is 2^64 - 1 microseconds, which a signed count cannot hold, so the duration is
    // clamped. secondsSince below cannot be built on it: that would give about half the expected
    // 18446744073709 seconds.
    EXPECT_EQ((latest - earliest).count(), maxMicros);
    EXPECT_EQ((earliest - latest).count(), minMicros);
    EXPECT_DOUBLE_EQ(latest.secondsSince(earliest), 18446744073709.551615);
    EXPECT_DOUBLE_EQ(earliest.secondsSinceReferenceDate(), -9223372036854.775808 - 978307200.0);
    EXPECT_EQ(latest.timePoint(), std::chrono::system_clock::time_point::max());
    EXPECT_EQ(earliest.timePoint(), std::chrono::system_clock::time_point::min());
}

TEST(DateTest, NowFollowsTheSystemClock) {
    // A date has no part below a microsecond, so the earlier reading is floored too. With 10.7
    // before and a date of 10, the unfloored comparison would fail.
    const auto before = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    const Date now = Date::now();
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(now.timePoint(), before);
    EXPECT_LE(now.timePoint(), after);
    EXPECT_EQ(Date::fromTimePoint(now.timePoint()), now);
}

}  // namespace
