/*
 * Pins how the record browser orders and sizes its columns and what text it writes into a cell. A
 * column's name decides its class, and the class decides the width and whether a number or a text
 * of digits is read as a moment; ISO dates are recognised in any column. A moment becomes two
 * lines, local time and UTC, while values that cannot be shown as one keep their plain text. The
 * cell tests share a formatter with a fixed zone and locale, so the results don't depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "VeloraCloud/debug/ValueFormatting.hpp"

namespace {

using nlohmann::json;
using vc::BrowserColumnClass;

// By character code capitals come before small letters, so "Zeta" (Z is 90) stands before "name"
// (n is 110).
TEST(BrowserColumnsTest, OrderPutsIdAndDatesFirstThenTheRestByCharacterCode) {
    EXPECT_EQ(vc::browserColumnOrder({"name", "updated_at", "id", "created_at", "Zeta"}),
              (std::vector<std::string>{"id", "created_at", "updated_at", "Zeta", "name"}));
    // Both spellings of the date columns count as dates. The created pair comes before the updated
    // pair, and within a pair the camel-case spelling is first.
    EXPECT_EQ(vc::browserColumnOrder({"updated_at", "created_at", "updatedAt", "createdAt", "b", "a"}),
              (std::vector<std::string>{"createdAt", "created_at", "updatedAt", "updated_at", "a", "b"}));
}

TEST(BrowserColumnsTest, ClassesAndWidths) {
    // The class depends on the name alone. "identifier" is plain although it begins with "id", and
    // "validated" counts as a time because it contains "date", just as "DateOfX" does with a
    // capital.
    struct Case {
        std::string name;
        BrowserColumnClass kind;
        double width;
    };
    const std::vector<Case> cases = {
        {"id", BrowserColumnClass::identifier, 260},   {"user_id", BrowserColumnClass::identifier, 260},
        {"userId", BrowserColumnClass::identifier, 260}, {"identifier", BrowserColumnClass::plain, 130},
        {"updatedAt", BrowserColumnClass::time, 180},  {"created_at", BrowserColumnClass::time, 180},
        {"birth_date", BrowserColumnClass::time, 180}, {"validated", BrowserColumnClass::time, 180},
        {"DateOfX", BrowserColumnClass::time, 180},    {"title", BrowserColumnClass::plain, 130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vc::browserColumnClass(c.name), c.kind) << c.name;
        EXPECT_EQ(vc::browserColumnWidth(c.name), c.width) << c.name;
    }
}

// Holds one formatter for the tests; it is built anew for each of them.
class BrowserCellTest : public ::testing::Test {
protected:
    // Two hours east of UTC, written as en_US writes.
    vc::BrowserValueFormatter formatter{vc::DisplayTimeZone::fixed("Test/PlusTwo", 7200), vc::DisplayLocale::named("en_US")};

    // Expected text for a moment, made by the formatter itself. Cases that use it check which
    // moment was read from a value; the layout is pinned by the literals in the next test.
    std::string stamp(double secondsSince1970) const {
        return formatter.timestampText(foundation::Date::fromSecondsSince1970(secondsSince1970));
    }
};

TEST_F(BrowserCellTest, TimestampTextShowsTheLocalAndTheUniversalTime) {
    // 1700000000 is 2023-11-14 22:13:20 UTC. Two hours further east it is already the 15th, so the
    // two lines differ in their date as well, and the seconds are not shown.
    EXPECT_EQ(stamp(1700000000), "11/15/23, 12:13 AM\n(11/14/23, 10:13 PM UTC)");
    // The locale sets the order of the date and the 24-hour clock in both lines, and its name may
    // carry an encoding suffix.
    const vc::BrowserValueFormatter swiss{vc::DisplayTimeZone::fixed("Europe/Zurich", 3600),
                                          vc::DisplayLocale::named("de_CH.UTF-8")};
    EXPECT_EQ(swiss.timestampText(foundation::Date::fromSecondsSince1970(1700000000)),
              "14.11.23, 23:13\n(14.11.23, 22:13 UTC)");
}

TEST_F(BrowserCellTest, NumbersInTimeColumnsAreSecondsMillisecondsOrMicrosecondsOfEitherEpoch) {
    struct Case {
        double number;
        double secondsSince1970;
    };
    // Seconds from 1970 to the start of 2001, the other epoch a number may count from.
    const double reference = foundation::Date::kReferenceDateSecondsSince1970;
    // 1.7e12 is divided by a thousand and 1.7e15 by a million, so the first three cases give the
    // same moment. 7e8 counts from 2001 and lands in March 2023, whereas 1e8 and 1.2e9 are taken
    // as seconds since 1970.
    const std::vector<Case> cases = {
        {1.7e9, 1.7e9},
        {1.7e12, 1.7e9},
        {1.7e15, 1.7e9},
        {7e8, 7e8 + reference},
        {1e8, 1e8},                  // the bounds are strict
        {1.2e9, 1.2e9},
    };
    for (const auto& c : cases) {
        const json value = c.number;
        EXPECT_EQ(formatter.cellText(&value, "updated_at"), stamp(c.secondsSince1970)) << c.number;
    }
    // Outside a time column the same number stays a number, and a whole double is written without
    // a fraction or an exponent.
    const json plain = 7e8;
    EXPECT_EQ(formatter.cellText(&plain, "title"), "700000000");
}

TEST_F(BrowserCellTest, ValuesBeyondTheYearsOneTo9999KeepTheirPlainText) {
    struct Case {
        const char* name;
        json value;
        std::string text;
    };
    // A nlohmann value can hold these as numbers, but its dump writes null for them, so their text
    // has to be produced another way.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The limits hold for the local clock and for UTC. 253402300800 is the start of year 10000 in
    // UTC; 7200 seconds earlier, at 253402293600, the local clock already shows that year, so one
    // second less is the last moment that gets its two lines.
    const std::vector<Case> cases = {
        {"int64 max", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"1e300", 1e300, "1e+300"},
        {"-1e300", -1e300, "-1e+300"},
        {"nan", nan, "nan"},
        {"inf", inf, "inf"},
        {"-inf", -inf, "-inf"},
        // The bounds of the unit rule are strict: read as the finer unit these
        // would be 2001, read as they must be they fall in year 33658.
        {"10^12: seconds", 1e12, "1000000000000"},
        {"10^15: milliseconds", 1e15, "1000000000000000"},
        {"first second of 10000 UTC", 253402300800.0, "253402300800"},
        {"year 10000 on the local clock face only", 253402293600.0, "253402293600"},
        {"text of int64 max", "9223372036854775807", "9223372036854775807"},
        {"text of int64 min", "-9223372036854775808", "-9223372036854775808"},
        {"text 1e300", "1e300", "1e300"},
        {"text -1e300", "-1e300", "-1e300"},
        {"text 1e400", "1e400", "1e400"},
        {"text nan", "nan", "nan"},
        {"text inf", "inf", "inf"},
        {"day whose local midnight is in year 0 UTC", "0001-01-01", "0001-01-01"},
        {"last local minute of 9999", 253402293599.0, "12/31/99, 11:59 PM\n(12/31/99, 9:59 PM UTC)"},
        {"first local moment of year 1", "0001-01-01T02:00:00Z", "1/1/01, 4:00 AM\n(1/1/01, 2:00 AM UTC)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.cellText(&c.value, "updated_at"), c.text) << c.name;
    }
    // A moment of the type's own reaches the two lines without overflowing in the zone offset.
    for (const auto micros : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        // Takes a Date instead of a JSON value, and checks only that some text comes back, since
        // these moments lie far outside the four-digit years.
        EXPECT_FALSE(formatter.cellText(foundation::Date::fromMicrosecondsSince1970(micros)).empty());
    }
}

// Each case shows which rule claims a value. The ISO forms are tried in any column, digits count
// as a time only in a time column, and what no rule claims is shown as it is.
TEST_F(BrowserCellTest, CellTextsFollowTheRulesInOrder) {
    struct Case {
        std::string name;
        json value;
        std::string column;
        std::string text;
    };
    // nan, inf, 0x1p30 and a number after a blank are all texts that strtod would accept, but here
    // only plain digits make a text a number. A dictionary is written without blanks and with
    // sorted keys, a list with a blank after each comma.
    const std::vector<Case> cases = {
        {"null", nullptr, "title", "nil"},
        {"ISO with fraction in any column", "2023-11-14T22:13:20.500Z", "title", stamp(1700000000.5)},
        {"ISO without fraction", "2023-11-14T22:13:20+01:00", "title", stamp(1700000000 - 3600)},
        // Midnight on the formatter's clock face is 22:00 UTC the day before.
        {"calendar day at local midnight", "2023-11-15", "title", stamp(1699999200)},
        {"digits only in a time column", "1700000000", "created_at", stamp(1700000000)},
        {"digits in a plain column stay text", "1700000000", "title", "1700000000"},
        {"nan stays text", "nan", "created_at", "nan"},
        {"inf stays text", "inf", "created_at", "inf"},
        {"hex stays text", "0x1p30", "created_at", "0x1p30"},
        {"blank-led number stays text", " 1700000000", "created_at", " 1700000000"},
        {"plain text", "hello", "title", "hello"},
        {"dictionary as compact sorted JSON", json{{"b", 1}, {"a", "x/y"}}, "meta", "{\"a\":\"x/y\",\"b\":1}"},
        {"list by its description", json::array({1, "a", true}), "tags", "[1, \"a\", true]"},
        {"boolean", true, "flag", "true"},
        {"fraction", 1.5, "score", "1.5"},
        {"negative integer", -3, "count", "-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.cellText(&c.value, c.column), c.text) << c.name;
    }
    // A null pointer stands for a row without this key, unlike the JSON null in the first case;
    // both read nil.
    EXPECT_EQ(formatter.cellText(nullptr, "title"), "nil") << "absent key";
}

TEST(BrowserRowJSONTest, RowsCopyAsPrettySortedJSONAndNothingWhenATextIsNotUTF8) {
    EXPECT_EQ(vc::browserRowJSONText(json{{"name", "a"}, {"id", "1"}}), "{\n  \"id\": \"1\",\n  \"name\": \"a\"\n}");
    // The byte 0xFF occurs in no UTF-8 text. nlohmann's dump throws on it by default, and the
    // caller gets nullopt in place of an exception.
    EXPECT_EQ(vc::browserRowJSONText(json{{"name", "\xFF"}}), std::nullopt);
}

}  // namespace
