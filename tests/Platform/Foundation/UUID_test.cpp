/*
 * Checks random generation, strict text parsing, ordering and JSON conversion of UUIDs. Text is
 * accepted in either case but written in upper case, so the comparisons with input text ignore
 * case. Parsed values are also compared with each other, to show that the case of the source text
 * leaves no trace in the value.
 */
#include "Foundation/UUID.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using foundation::UUID;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

TEST(UUIDTest, RandomIdentifiersAreVersion4AndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 200; ++i) {
        const UUID uuid = UUID::random();
        // The high four bits of byte 6 hold the version, and the top two bits of byte 8 must be 10
        // for the standard variant.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        const std::string text = uuid.uuidString();
        // Index 14 follows eight digits, a hyphen, four digits and another hyphen, so it is the
        // version digit.
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUIDTest, ParsesTheHyphenatedFormInEitherCase) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The entry with a leading space is still 36 characters long, so a length check alone would
    // not reject it.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"e621E1F8-c36c-495A-93fc-0C247A3E6E5F", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", false},
        {"E621E1F8-C36C-495A-93FC_0C247A3E6E5F", false},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto parsed = UUID::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed) {
            EXPECT_TRUE(equalsIgnoringCase(parsed->uuidString(), c.text)) << c.text;
        }
    }
    EXPECT_EQ(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")->lowercasedString(),
              "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
}

TEST(UUIDTest, NilOrderAndJSON) {
    EXPECT_TRUE(UUID().isNil());
    EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
    const auto low = *UUID::parse("00000000-0000-0000-0000-0000000000FF");
    const auto high = *UUID::parse("01000000-0000-0000-0000-000000000000");
    // The low value ends in FF and the high one starts with 01, so this holds only if the leading
    // bytes weigh more.
    EXPECT_LT(low, high);
    EXPECT_EQ(std::set<UUID>({high, low, high}).size(), 2u);

    const UUID uuid = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(nlohmann::json(uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(nlohmann::json("e621e1f8-c36c-495a-93fc-0c247a3e6e5f").get<UUID>(), uuid);
    // A malformed string and a non-string value both raise the JSON library's own type_error, so
    // callers can handle them alike.
    EXPECT_THROW(nlohmann::json("not-a-uuid").get<UUID>(), nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json(12).get<UUID>(), nlohmann::json::type_error);
}

}  // namespace
