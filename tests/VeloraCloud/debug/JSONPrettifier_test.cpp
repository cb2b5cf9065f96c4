/*
 * Checks prettifiedJSON, which indents a JSON text and sorts its keys and array elements, so that
 * two orderings of one document read alike. Text it does not accept as a document comes back
 * unchanged. A table covers sorting, number forms and rejected input; two further tests cover
 * reordering and the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeloraCloud/debug/JSONPrettifier.hpp"

namespace {

using namespace std::string_literals;

TEST(JSONPrettifierTest, SortsKeysAndArraysAtEveryDepthAndLeavesNonDocumentsAlone) {
    struct Case {
        std::string name, input, output;
    };
    // The sort text includes the brackets, which is why 10 precedes 1: "[10]" and "[1]" first
    // differ at "0" against "]", and "0" is the lower byte. Likewise "." is below "0", so 1.5
    // comes before 100.0. Where output equals input, a rejected text must come back byte for byte.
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
        // The whole text counts, not only what comes before a NUL byte.
        {"NUL after the document", "[1]\0[2]"s, "[1]\0[2]"s},
        {"NUL inside a string", "[\"a\0b\"]"s, "[\"a\0b\"]"s},
        {"escaped NUL is kept", R"(["a\u0000b"])", "[\n  \"a\\u0000b\"\n]"},
        {"integers keep every digit", "[12345678901234567890123,-98765432109876543210]",
         "[\n  -98765432109876543210,\n  12345678901234567890123\n]"},
        {"other numbers in their shortest form", "[1.50,1e2,-0]", "[\n  0,\n  1.5,\n  100.0\n]"},
        // By bytes "e\u0301" (65 CC 81) sorts before "f"; composed, it is
        // U+00E9 and sorts after. It is still written as it came.
        {"keys order by their composed form", "{\"f\":1,\"e\xCC\x81\":2}",
         "{\n  \"f\": 1,\n  \"e\xCC\x81\": 2\n}"},
        {"sort texts order by their composed form", "[\"e\xCC\x81\",\"f\"]", "[\n  \"f\",\n  \"e\xCC\x81\"\n]"},
        {"a repeated key keeps its last value", R"({"a":1,"a":2})", "{\n  \"a\": 2\n}"},
        {"byte order mark", "\xEF\xBB\xBF[2,1]", "[\n  1,\n  2\n]"},
        {"lone surrogate escape", R"(["\ud800"])", R"(["\ud800"])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vc::prettifiedJSON(c.input), c.output) << c.name;
    }
}

TEST(JSONPrettifierTest, TwoOrderingsOfOneDocumentComeOutTheSame) {
    // Inner arrays must be sorted before the outer one compares its elements, or [2,1] and [1,2]
    // would give the object different sort texts. The 3 leads in both results, as "3" is below
    // "{".
    EXPECT_EQ(vc::prettifiedJSON(R"({"x":[3,{"q":[2,1],"p":null}],"a":true})"),
              vc::prettifiedJSON(R"({"a":true,"x":[{"p":null,"q":[1,2]},3]})"));
}

TEST(JSONPrettifierTest, ADocumentNestedBeyondReasonIsShownAsItCame) {
    // Recursing once per bracket at this depth could exhaust the stack, so the depth has to be
    // limited.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(vc::prettifiedJSON(deep), deep);
    // Pins the limit from both sides: 256 levels are still indented, 257 come back as they were.
    const std::string deepest = std::string(256, '[') + std::string(256, ']');
    EXPECT_NE(vc::prettifiedJSON(deepest), deepest);
    const std::string oneTooDeep = std::string(257, '[') + std::string(257, ']');
    EXPECT_EQ(vc::prettifiedJSON(oneTooDeep), oneTooDeep);
}

}  // namespace
