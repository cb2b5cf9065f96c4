/*
 * Checks Base64 in both directions against known pairs, then checks that decoding refuses text
 * that is not strictly padded standard Base64.
 */
#include "Foundation/Base64.hpp"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, MatchesTheStandardVectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(foundation::base64Encode(bytes(plain)), encoded);
        EXPECT_EQ(foundation::base64Decode(encoded), bytes(plain)) << encoded;
    }
    // These bytes reach the '/' of the alphabet, and the four bytes leave one over after a group
    // of three, hence the "==" ending.
    const std::vector<std::uint8_t> binary = {0x00, 0xFB, 0xFF, 0x10};
    EXPECT_EQ(foundation::base64Encode(binary), "APv/EA==");
    EXPECT_EQ(foundation::base64Decode("APv/EA=="), binary);
}

TEST(Base64Test, RejectsMalformedText) {
    // In turn: short padding, no padding, too much padding, text after padding, a space, the '-'
    // of the URL alphabet, and '=' before the last place.
    for (const char* text : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v YmFy", "Zm9-", "Zm=v"}) {
        EXPECT_FALSE(foundation::base64Decode(text)) << text;
    }
}

}  // namespace
