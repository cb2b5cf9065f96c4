/*
 * Checks that dates become text and read back to the exact microsecond, and that a text straying
 * from its form's shape is refused. A table of cases drives parseDate, with an empty expectation
 * standing for refusal; further tests cover formatDate, round trips, out-of-range years and
 * dateComponents. Most moments are offsets from one fixed instant, kMay1Ten, so expected values
 * can be worked out by hand. Tests about zones switch TZ for the whole process through
 * ScopedTimeZone, so they must not run beside threads that read the environment or local time.
 */
#include "Foundation/DateText.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using foundation::Date;
using foundation::DateTextForm;
using foundation::formatDate;
using foundation::parseDate;
using foundation::TimeZoneKind;

// 2024-05-01 10:00:00 UTC.
constexpr std::int64_t kMay1Ten = 1714557600LL * 1'000'000;

Date at(std::int64_t microseconds) { return Date::fromMicrosecondsSince1970(microseconds); }

// Runs the test body under a different process time zone, restoring the old one.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv, because the pointer getenv returned may
    // no longer be valid once the variable changes. The final 1 makes setenv overwrite an existing
    // value.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // local-time conversions.
        tzset();
    }
    // Restores the environment even when an ASSERT leaves the test early, because the destructor
    // runs on that return too.
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set at all. That differs from TZ set to an empty string, so the
    // destructor removes the variable in the one case and writes it back in the other.
    std::optional<std::string> previous_;
};

struct ParseCase {
    const char* name;
    DateTextForm form;
    const char* text;
    // Microseconds since 1970, or nullopt when the text must be refused.
    std::optional<std::int64_t> expected;
};

// GoogleTest finds this overload through the argument's type and uses it to print the parameter,
// which would otherwise appear as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

class DateTextParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateTextParseTest, ParsesExactlyTheFormsItAccepts) {
    const auto& c = GetParam();
    auto parsed = parseDate(c.text, c.form);
    if (c.expected) {
        // ASSERT rather than EXPECT, since the next line dereferences the result and an empty one
        // has to end the test first.
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->microsecondsSince1970(), *c.expected) << c.text;
    } else {
        // The streamed message is evaluated only when the expectation fails, which is when
        // `parsed` holds a value, so the dereference is not reached for an empty result.
        EXPECT_FALSE(parsed) << c.text << " gave " << parsed->microsecondsSince1970();
    }
}

// As the cases below pin down, `legacy` wants a space, exactly six fraction digits and a Z.
// `unzoned` has a T and refuses a zone, `isoFraction` requires a fraction and `isoWhole` refuses
// one, while `rfc3339` takes a text with or without a fraction.
const DateTextForm legacy = DateTextForm::spaceSeparatedZ();
const DateTextForm unzoned = DateTextForm::unzonedGMT();
const DateTextForm isoFraction = DateTextForm::iso8601(true);
const DateTextForm isoWhole = DateTextForm::iso8601(false);
const DateTextForm rfc3339 = DateTextForm::rfc3339();

// Digits past the sixth are cut off, not rounded: .999999999 gives 999999 microseconds and stays
// in the same second. Offsets are subtracted to reach UTC, so 23:00 on 30 April at -11:00 is 10:00
// on 1 May. The year limits apply after that step: 00:30 on 1 January of year 1 at +01:00 is 23:30
// in year 0 and is refused. The last argument names each test after its case, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTextParseTest,
    ::testing::Values(
        ParseCase{"legacy", legacy, "2024-05-01 10:00:00.123456Z", kMay1Ten + 123456},
        ParseCase{"legacyNeedsSixDigits", legacy, "2024-05-01 10:00:00.123Z", std::nullopt},
        ParseCase{"legacyNeedsZ", legacy, "2024-05-01 10:00:00.123456", std::nullopt},
        ParseCase{"legacyNeedsSpace", legacy, "2024-05-01T10:00:00.123456Z", std::nullopt},
        ParseCase{"legacyWidened", legacy.withFractionDigits(0, 9), "2024-05-01 10:00:00Z", kMay1Ten},
        ParseCase{"legacyWidenedNine", legacy.withFractionDigits(0, 9), "2024-05-01 10:00:00.123456789Z",
                  kMay1Ten + 123456},
        ParseCase{"legacyWidenedOne", legacy.withFractionDigits(0, 9), "2024-05-01 10:00:00.5Z", kMay1Ten + 500000},
        ParseCase{"legacyWidenedTen", legacy.withFractionDigits(0, 9), "2024-05-01 10:00:00.1234567890Z",
                  std::nullopt},
        ParseCase{"dotWithoutDigits", legacy.withFractionDigits(0, 9), "2024-05-01 10:00:00.Z", std::nullopt},
        ParseCase{"isoZ", isoFraction, "2024-05-01T10:00:00.123Z", kMay1Ten + 123000},
        ParseCase{"isoPositiveOffset", isoFraction, "2024-05-01T12:00:00.123+02:00", kMay1Ten + 123000},
        ParseCase{"isoNegativeOffset", isoFraction, "2024-05-01T05:30:00.5-04:30", kMay1Ten + 500000},
        ParseCase{"isoOffsetCrossesDay", isoFraction, "2024-04-30T23:00:00.0-11:00", kMay1Ten},
        ParseCase{"isoNeedsFraction", isoFraction, "2024-05-01T10:00:00Z", std::nullopt},
        ParseCase{"isoNeedsZone", isoFraction, "2024-05-01T10:00:00.123", std::nullopt},
        ParseCase{"isoOffsetNeedsColon", isoFraction, "2024-05-01T12:00:00.123+0200", std::nullopt},
        ParseCase{"isoLowercaseZ", isoFraction, "2024-05-01T10:00:00.123z", std::nullopt},
        ParseCase{"isoWhole", isoWhole, "2024-05-01T10:00:00Z", kMay1Ten},
        ParseCase{"isoWholeRefusesFraction", isoWhole, "2024-05-01T10:00:00.1Z", std::nullopt},
        ParseCase{"unzoned", unzoned, "2024-05-01T10:00:00.000001", kMay1Ten + 1},
        ParseCase{"unzonedRefusesZone", unzoned, "2024-05-01T10:00:00.000001Z", std::nullopt},
        ParseCase{"rfc3339Whole", rfc3339, "2024-05-01T10:00:00Z", kMay1Ten},
        ParseCase{"rfc3339Nano", rfc3339, "2024-05-01T10:00:00.999999999+00:00", kMay1Ten + 999999},
        ParseCase{"beforeEpoch", rfc3339, "1969-12-31T23:59:59.5Z", -500000},
        ParseCase{"leapDay", rfc3339, "2024-02-29T00:00:00Z", 1709164800LL * 1'000'000},
        ParseCase{"noLeapDay", rfc3339, "2023-02-29T00:00:00Z", std::nullopt},
        ParseCase{"month13", rfc3339, "2024-13-01T00:00:00Z", std::nullopt},
        ParseCase{"hour24", rfc3339, "2024-05-01T24:00:00Z", std::nullopt},
        ParseCase{"second60", rfc3339, "2024-05-01T10:00:60Z", std::nullopt},
        ParseCase{"shortField", rfc3339, "2024-5-01T10:00:00Z", std::nullopt},
        ParseCase{"signInField", rfc3339, "2024-05-01T10:+0:00Z", std::nullopt},
        ParseCase{"trailingText", rfc3339, "2024-05-01T10:00:00Z ", std::nullopt},
        ParseCase{"leadingSpace", rfc3339, " 2024-05-01T10:00:00Z", std::nullopt},
        ParseCase{"empty", rfc3339, "", std::nullopt},
        ParseCase{"dayGMT", DateTextForm::day(TimeZoneKind::gmt), "2024-05-01", kMay1Ten - 36000LL * 1'000'000},
        ParseCase{"dayRefusesTime", DateTextForm::day(TimeZoneKind::gmt), "2024-05-01T10:00:00Z", std::nullopt},
        ParseCase{"firstMoment", rfc3339, "0001-01-01T00:00:00Z", foundation::kEarliestDateTextMicroseconds},
        ParseCase{"lastMoment", rfc3339, "9999-12-31T23:59:59.999999Z", foundation::kLatestDateTextMicroseconds},
        ParseCase{"yearZero", rfc3339, "0000-12-31T23:59:59Z", std::nullopt},
        ParseCase{"beforeYearOneByOffset", rfc3339, "0001-01-01T00:30:00+01:00", std::nullopt},
        ParseCase{"afterYear9999ByOffset", rfc3339, "9999-12-31T23:59:59-01:00", std::nullopt},
        ParseCase{"afterYear9999Unzoned", unzoned.withFractionDigits(0, 9), "9999-12-31T23:59:59.9999999",
                  foundation::kLatestDateTextMicroseconds},
        ParseCase{"dayYearZero", DateTextForm::day(TimeZoneKind::gmt), "0000-06-01", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateTextTest, TellsATextOutsideTheYearsFromAMalformedOne) {
    // Well-formed texts whose moment falls outside years 1 to 9999, some only through their
    // offset: 23:59:59 at -01:00 on the last day of 9999 is 00:59:59 UTC in year 10000, and half a
    // second into year 1 at +00:01 is still year 0.
    for (const char* text : {"9999-12-31T23:59:59-01:00", "0000-01-01 00:00:00Z", "0001-01-01T00:00:00.5+00:01",
                             "0000-03-01"}) {
        EXPECT_TRUE(foundation::isDateTextOutsideYears(text)) << text;
    }
    // False covers two kinds: moments within the years, and texts that are malformed whatever
    // their year, such as a five-digit year or hour 24.
    for (const char* text : {"9999-12-31T23:59:59Z", "0001-01-01 00:00:00.000000Z", "yesterday",
                             "10000-01-01T00:00:00Z", "9999-12-31T24:00:00Z"}) {
        EXPECT_FALSE(foundation::isDateTextOutsideYears(text)) << text;
    }
}

TEST(DateTextTest, WritesEachForm) {
    const Date date = at(kMay1Ten + 123456);
    EXPECT_EQ(formatDate(date, legacy), "2024-05-01 10:00:00.123456Z");
    EXPECT_EQ(formatDate(date, unzoned), "2024-05-01T10:00:00.123456");
    // A form with fewer digits cuts the rest off: .123456 is written as .123 here, and the
    // whole-second form below drops the fraction.
    EXPECT_EQ(formatDate(date, isoFraction), "2024-05-01T10:00:00.123Z");
    EXPECT_EQ(formatDate(date, isoWhole), "2024-05-01T10:00:00Z");
    EXPECT_EQ(formatDate(date, rfc3339), "2024-05-01T10:00:00.123456Z");
    EXPECT_EQ(formatDate(date, DateTextForm::day(TimeZoneKind::gmt)), "2024-05-01");
    // One microsecond before 1970 must borrow from the second, giving 59.999999 of the day before.
    // Division that rounds toward zero would land on the wrong second.
    EXPECT_EQ(formatDate(at(-1), legacy), "1969-12-31 23:59:59.999999Z");
    EXPECT_EQ(formatDate(at(0), legacy), "1970-01-01 00:00:00.000000Z");
}

TEST(DateTextTest, WrittenTextReadsBackToTheSameMicrosecond) {
    // The last two values are the final microsecond of year 9999 and the first of year 1, the ends
    // of what the text forms can hold.
    for (std::int64_t microseconds : std::initializer_list<std::int64_t>{0, 1, -1, kMay1Ten + 999999, 253402300799999999, -62135596800000000}) {
        // Only forms that carry all six fraction digits are listed; one that writes fewer could
        // not give back a value such as 1.
        for (const auto& form : {legacy, unzoned, rfc3339}) {
            auto text = formatDate(at(microseconds), form);
            auto back = parseDate(text, form);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(back->microsecondsSince1970(), microseconds) << text;
        }
    }
}

TEST(DateTextTest, GMTFormsIgnoreTheProcessTimeZone) {
    ScopedTimeZone tokyo("Asia/Tokyo");
    // Proves that the switch worked before anything relies on it. On a system without this zone's
    // data local time could stay at UTC, and the checks below would pass without testing anything.
    ASSERT_EQ(foundation::dateComponents(at(kMay1Ten), TimeZoneKind::local).utcOffsetSeconds, 9 * 3600)
        << "the time zone switch did not take effect";

    const Date date = at(kMay1Ten + 123456);
    EXPECT_EQ(formatDate(date, legacy), "2024-05-01 10:00:00.123456Z");
    EXPECT_EQ(formatDate(date, unzoned), "2024-05-01T10:00:00.123456");
    EXPECT_EQ(parseDate("2024-05-01 10:00:00.123456Z", legacy), date);
    EXPECT_EQ(parseDate("2024-05-01T10:00:00.123456", unzoned), date);
    // An explicit offset counts, not the process zone: 19:00 at +09:00 is 10:00 UTC.
    EXPECT_EQ(parseDate("2024-05-01T19:00:00.123456+09:00", rfc3339), date);
    EXPECT_EQ(parseDate("2024-05-01", DateTextForm::day(TimeZoneKind::gmt)), at(kMay1Ten - 36000LL * 1'000'000));
}

TEST(DateTextTest, LocalFormsUseTheProcessTimeZone) {
    ScopedTimeZone tokyo("Asia/Tokyo");
    const auto localDay = DateTextForm::day(TimeZoneKind::local);
    // Midnight in Tokyo is 15:00 UTC the day before.
    EXPECT_EQ(parseDate("2024-05-01", localDay), at((1714557600LL - 19 * 3600) * 1'000'000));
    EXPECT_EQ(formatDate(at(kMay1Ten + 15LL * 3600 * 1'000'000), localDay), "2024-05-02");

    DateTextForm localStamp{true, ' ', DateTextForm::Zone::local, 3, 3, 3};
    // 10:00 UTC is 19:00 in Tokyo, and 7000 microseconds are 7 milliseconds, padded with zeros to
    // the three digits of this form.
    EXPECT_EQ(formatDate(at(kMay1Ten + 7000), localStamp), "2024-05-01 19:00:00.007");
    EXPECT_EQ(parseDate("2024-05-01 19:00:00.007", localStamp), at(kMay1Ten + 7000));

    // Asking for GMT components must still give hour 10 and offset 0 while the process runs on
    // Tokyo time.
    const auto components = foundation::dateComponents(at(kMay1Ten), TimeZoneKind::gmt);
    EXPECT_EQ(components.hour, 10);
    EXPECT_EQ(components.utcOffsetSeconds, 0);
}

TEST(DateTextTest, ComponentsHoldAtEveryDateTheTypeCanCarry) {
    ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        const char* name;
        std::int64_t microseconds;
        int year, month, day, hour, minute, second, microsecond;
    };
    // Years count through zero, so the microsecond before year 1 lies in year 0. Fields are
    // rounded down for negative values too: the smallest int64 ends in 775808, which leaves
    // 1000000 - 775808 = 224192 as its microsecond.
    const Case cases[] = {
        {"int64 max", std::numeric_limits<std::int64_t>::max(), 294247, 1, 10, 4, 0, 54, 775807},
        {"int64 min", std::numeric_limits<std::int64_t>::min(), -290308, 12, 21, 19, 59, 5, 224192},
        {"last moment of 9999", 253402300799999999, 9999, 12, 31, 23, 59, 59, 999999},
        {"first moment of year 1", -62135596800000000, 1, 1, 1, 0, 0, 0, 0},
        {"just before year 1", -62135596800000001, 0, 12, 31, 23, 59, 59, 999999},
        {"leap day of 2000", 951782400000000, 2000, 2, 29, 0, 0, 0, 0},
        {"just before 1970", -1, 1969, 12, 31, 23, 59, 59, 999999},
    };
    for (const auto& c : cases) {
        const auto gmt = foundation::dateComponents(at(c.microseconds), TimeZoneKind::gmt);
        // Comparing arrays checks all seven fields at once and prints them together on failure.
        // The extra parentheses keep the macro from splitting the braced lists at their commas.
        EXPECT_EQ((std::array{gmt.year, gmt.month, gmt.day, gmt.hour, gmt.minute, gmt.second, gmt.microsecond}),
                  (std::array{c.year, c.month, c.day, c.hour, c.minute, c.second, c.microsecond}))
            << c.name;
        // The local face at the ends of the range must not wrap: it lands on some day, not far off in time.
        const auto local = foundation::dateComponents(at(c.microseconds), TimeZoneKind::local);
        // Tokyo's nine hours may carry a moment into the next year, as they do for the last moment
        // of 9999, so a difference of one is allowed. A wrapped value near the int64 limits would
        // be off by far more.
        EXPECT_LE(std::abs(local.year - c.year), 1) << c.name;
    }
}

// Uses a zone whose offset changes within the year, so an implementation that applied one fixed
// offset to every date would fail either the summer or the winter line.
TEST(DateTextTest, LocalFormsFollowDaylightSavingTime) {
    ScopedTimeZone berlin("Europe/Berlin");
    DateTextForm local{true, 'T', DateTextForm::Zone::local, 0, 0, 0};
    EXPECT_EQ(formatDate(at(kMay1Ten), local), "2024-05-01T12:00:00");       // summer, +02:00
    EXPECT_EQ(formatDate(at(1704103200LL * 1'000'000), local), "2024-01-01T11:00:00");  // winter, +01:00
    // Reading has to find the offset for the date in the text: 12:00 on 1 May is summer time, so
    // two hours come off and 10:00 UTC remains.
    EXPECT_EQ(parseDate("2024-05-01T12:00:00", local), at(kMay1Ten));
}

}  // namespace
