/*
 * Checks Decimal, an exact decimal number, through its text, comparison, hashing, and conversion
 * to and from doubles, integers and JSON. Parsing brings equal values to one normal form, which
 * the equality, hash and output checks then build on. Several inputs carry more digits than a
 * double can hold, so a detour through floating point would show up as a failure.
 */
#include "Foundation/Decimal.hpp"

#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using foundation::Decimal;

// Builds a Decimal for the other tests. Bad text records a failure and yields the default value,
// so the calling test carries on without reading an empty optional.
Decimal dec(const char* text) {
    auto value = Decimal::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(Decimal());
}

TEST(DecimalTest, ParsesToTheShortestNormalisedText) {
    struct Case {
        const char* text;
        const char* normalised;  // nullptr: rejected
    };
    // Normalising drops leading zeros, trailing fraction zeros, a plus sign and the sign of zero,
    // and writes exponents out: "2.5E-4" becomes "0.00025". Thirty-eight significant digits are
    // accepted and thirty-nine refused, as are exponents of 200 either way. Spaces, a decimal
    // comma, hexadecimal, NaN and infinity are refused too.
    const Case cases[] = {
        {"1.25", "1.25"},
        {"1.50", "1.5"},
        {"-0001.500", "-1.5"},
        {"+7", "7"},
        {"100", "100"},
        {"100.000", "100"},
        {"0.001", "0.001"},
        {".5", "0.5"},
        {"3.", "3"},
        {"-0", "0"},
        {"0.000", "0"},
        {"1e3", "1000"},
        {"2.5E-4", "0.00025"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001"},
        {"123456789012345678901234567890123456789", nullptr},
        {"1e200", nullptr},
        {"1e-200", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {".", nullptr},
        {"1.2.3", nullptr},
        {"1e", nullptr},
        {" 1", nullptr},
        {"1 ", nullptr},
        {"0x10", nullptr},
        {"NaN", nullptr},
        {"inf", nullptr},
        {"1,5", nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = Decimal::parse(c.text);
        if (c.normalised == nullptr) {
            EXPECT_FALSE(parsed) << c.text << " gave " << parsed->toString();
        } else {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(parsed->toString(), c.normalised) << c.text;
        }
    }
}

TEST(DecimalTest, EqualValuesAreEqualAndHashAlike) {
    EXPECT_EQ(dec("1.5"), dec("1.50"));
    EXPECT_EQ(dec("1e2"), dec("100"));
    EXPECT_EQ(dec("0"), dec("-0.00"));
    EXPECT_NE(dec("1.5"), dec("1.05"));
    EXPECT_EQ(std::hash<Decimal>{}(dec("1.5")), std::hash<Decimal>{}(dec("1.500")));
    // Three of the four spellings are the same 1.5, so equality and hash together must leave two
    // entries.
    EXPECT_EQ(std::unordered_set<Decimal>({dec("1.5"), dec("1.50"), dec("15e-1"), dec("2")}).size(), 2u);
}

TEST(DecimalTest, OrdersByValue) {
    // Must stay in strictly rising order, as each entry is compared with the next. 1 and its
    // neighbour differ far beyond the precision of a double, so they can be told apart only by
    // decimal comparison.
    const char* ascending[] = {"-1000", "-1.5", "-1.25", "-0.001", "0", "0.00000000000000000000000000000000000001",
                               "0.1", "0.11", "1", "1.000000000000000000000000000000000001", "9.99", "10",
                               "12345678901234567890123456789012345678", "1e100"};
    // The bound is written as i + 1 so that the last pair ends at the last element.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(dec(ascending[i]), dec(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(dec(ascending[i + 1]), dec(ascending[i]));
    }
    EXPECT_EQ(dec("2.50") <=> dec("2.5"), std::strong_ordering::equal);
}

TEST(DecimalTest, ConvertsToAndFromDoubles) {
    EXPECT_EQ(Decimal::fromDouble(1.25)->toString(), "1.25");
    // The result is the short decimal text that identifies the double, not the long expansion of
    // its binary value.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(-2.0)->toString(), "-2");
    EXPECT_EQ(Decimal::fromDouble(1e21)->toString(), "1000000000000000000000");
    // Infinity and NaN have no decimal value and give an empty result.
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(dec("1.25").toDouble(), 1.25);
    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    EXPECT_EQ(dec("-3.75e10").toDouble(), -3.75e10);
    EXPECT_EQ(Decimal(-42).toString(), "-42");
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal
    // before the minus is applied.
    EXPECT_EQ(Decimal(std::int64_t{-9223372036854775807 - 1}).toString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(std::uint64_t{18446744073709551615ULL}).toString(), "18446744073709551615");
}

TEST(DecimalTest, JSONNumbersDecodeExactlyAndEncodeAsNumbers) {
    // The huge value is the largest unsigned 64-bit integer; reading it as signed or as a double
    // would change it.
    const auto object = nlohmann::json::parse(R"({"cost_amount": 1.25, "whole": 100, "huge": 18446744073709551615})");
    EXPECT_EQ(object["cost_amount"].get<Decimal>(), dec("1.25"));
    EXPECT_EQ(object["whole"].get<Decimal>(), dec("100"));
    EXPECT_EQ(object["huge"].get<Decimal>(), dec("18446744073709551615"));
    EXPECT_EQ(nlohmann::json::parse("1.50").get<Decimal>(), nlohmann::json::parse("1.5").get<Decimal>());

    EXPECT_EQ(nlohmann::json(dec("1.25")).dump(), "1.25");
    // A whole value must be written without a fraction, as 100 and not 100.0.
    EXPECT_EQ(nlohmann::json(dec("100")).dump(), "100");
    EXPECT_EQ(nlohmann::json(dec("-7")).dump(), "-7");
    EXPECT_EQ(nlohmann::json(dec("0.1")).dump(), "0.1");
    EXPECT_TRUE(nlohmann::json(dec("1.25")).is_number());

    // Only JSON numbers decode. A string holding a number, null and a boolean all throw instead of
    // being converted.
    EXPECT_THROW(nlohmann::json("1.25").get<Decimal>(), nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json(nullptr).get<Decimal>(), nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json(true).get<Decimal>(), nlohmann::json::type_error);
}

}  // namespace
