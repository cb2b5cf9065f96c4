/*
 * Table-driven checks of camelCaseToSnakeCase, with keys it converts and texts for which it
 * returns nullopt.
 */
#include "VeloraCloudCommon/CamelCase.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CamelCaseTest, ConvertsKeysToLowerSnakeCase) {
    // A run of capitals counts as one word that stops before a capital starting a lowercase word:
    // myURLValue splits into my, URL and Value, while appleIDFV keeps IDFV whole.
    const std::pair<const char*, const char*> cases[] = {
        {"installation", "installation"},
        {"MediaSourceAttribution", "media_source_attribution"},
        {"messageId", "message_id"},
        {"myURLValue", "my_url_value"},
        {"appleIDFV", "apple_idfv"},
        {"address2Line", "address2_line"},
        {"already_snake", "already_snake"},
        {"_leading", "_leading"},
        {"trailing_", "trailing_"},
        {"ID", "id"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(vccommon::camelCaseToSnakeCase(key), expected) << key;
    }
}

TEST(CamelCaseTest, GivesNothingForTextsThatAreNotKeys) {
    for (const char* text : {"", "with space", "dash-ed", "dot.ted", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_EQ(vccommon::camelCaseToSnakeCase(text), std::nullopt) << text;
    }
}

}  // namespace
