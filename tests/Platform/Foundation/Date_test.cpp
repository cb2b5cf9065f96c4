/*
 * Checks the Date value type, which holds a count of microseconds since 1970. The tests cover
 * conversion from and to seconds in floating point, the second epoch in 2001, arithmetic with
 * chrono durations, and agreement with the system clock.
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
    // Minus half a microsecond rounds away from zero to -1 instead of vanishing.
    EXPECT_EQ(Date::fromSecondsSince1970(-0.0000005).microsecondsSince1970(), -1);
    // A double of this size is exact only to about a quarter of a microsecond, so rounding, not
    // cutting, recovers the final digit.
    EXPECT_EQ(Date::fromSecondsSince1970(1714557600.123456).microsecondsSince1970(), 1714557600123456);
    EXPECT_DOUBLE_EQ(Date::fromMicrosecondsSince1970(2'250'000).secondsSince1970(), 2.25);
    // Input without a usable value must not reach an integer cast: NaN gives the default date, and
    // values out of range stop at the limits of the 64-bit count.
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
    // Adding zero seconds gives an equal date with an equal hash, so the three entries collapse to
    // two.
    EXPECT_EQ(std::unordered_set<Date>({start, start + 0s, later}).size(), 2u);
}

TEST(DateTest, NowFollowsTheSystemClock) {
    // Rounded down because a Date keeps whole microseconds; a finer reading taken just before
    // could otherwise appear later than now.
    const auto before = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    const Date now = Date::now();
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(now.timePoint(), before);
    EXPECT_LE(now.timePoint(), after);
    EXPECT_EQ(Date::fromTimePoint(now.timePoint()), now);
}

}  // namespace
