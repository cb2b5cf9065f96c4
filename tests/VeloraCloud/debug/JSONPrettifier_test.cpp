/*
 * Checks that a JSON document is laid out with two-space indents and in one fixed order, so that
 * two copies can be compared by eye, and that other text passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeloraCloud/debug/JSONPrettifier.hpp"

namespace {

TEST(JSONPrettifierTest, SortsKeysAndArraysAtEveryDepthAndLeavesNonDocumentsAlone) {
    struct Case {
        std::string name, input, output;
    };
    // Elements compare by their compact text: {"k":1,"z":0} comes before {"k":2} because 1 sorts
    // before 2 at the first difference.
    const std::vector<Case> cases = {
        // Sort texts [10], [1], [9] order as text, not as numbers.
        {"array by sort text", "[10, 9, 1]", "[\n  10,\n  1,\n  9\n]"},
        {"keys and nested arrays", R"({"b":1,"a":[2,1]})", "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}"},
        {"objects in arrays by their compact text", R"([{"k":2},{"k":1,"z":0}])",
         "[\n  {\n    \"k\": 1,\n    \"z\": 0\n  },\n  {\n    \"k\": 2\n  }\n]"},
        {"slashes stay unescaped", R"({"url":"https:\/\/a.b\/c"})", "{\n  \"url\": \"https://a.b/c\"\n}"},
        {"equal sort texts keep their order", R"([{"a":1},{"a":1}])",
         "[\n  {\n    \"a\": 1\n  },\n  {\n    \"a\": 1\n  }\n]"},
        {"empty containers", R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
        {"bare number", "42", "42"},
        {"bare string", "\"text\"", "\"text\""},
        {"not JSON", "{oops", "{oops"},
        {"trailing garbage", "[1] x", "[1] x"},
        {"invalid UTF-8", "[\"\xFF\"]", "[\"\xFF\"]"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vc::prettifiedJSON(c.input), c.output) << c.name;
    }
}

TEST(JSONPrettifierTest, TwoOrderingsOfOneDocumentComeOutTheSame) {
    // Both put 3 ahead of the object, since the digit sorts before the opening brace.
    EXPECT_EQ(vc::prettifiedJSON(R"({"x":[3,{"q":[2,1],"p":null}],"a":true})"),
              vc::prettifiedJSON(R"({"a":true,"x":[{"p":null,"q":[1,2]},3]})"));
}

TEST(JSONPrettifierTest, ADocumentNestedBeyondReasonIsShownAsItCame) {
    // At 100000 levels the input comes back as given, while 50 levels are still laid out; the
    // exact limit between them is left open.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(vc::prettifiedJSON(deep), deep);
    const std::string fine = std::string(50, '[') + std::string(50, ']');
    EXPECT_NE(vc::prettifiedJSON(fine), fine);
}

}  // namespace
