/*
 * Checks a dynamic value type, its sorted dictionary and their JSON form. The dictionary tests
 * cover order, duplicates and who owns the key text; the value tests cover how strictly kinds are
 * kept apart and what is lost on the way to JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VeloraCloudCommon/AnyValue.hpp"

namespace {

using vccommon::AnyDictionary;
using vccommon::AnyList;
using vccommon::AnyValue;

TEST(AnyDictionary, KeepsKeysSortedAndOnceWithTheLastValueGiven) {
    // "alpha" is given twice and the later value wins. Sorting is by character code, so "Beta"
    // comes before the lower-case keys.
    const AnyDictionary dictionary(std::vector<AnyDictionary::Entry>{
        {"zeta", 1}, {"alpha", "a"}, {"Beta", true}, {"alpha", "second"}, {"mid", AnyValue::Null{}}});
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string>{"Beta", "alpha", "mid", "zeta"}));
    EXPECT_EQ(*dictionary.find("alpha"), AnyValue("second"));
    EXPECT_TRUE(dictionary.find("mid")->isNull());
    // A missing key gives a null pointer, unlike "mid", which is present and holds a null value.
    EXPECT_EQ(dictionary.find("absent"), nullptr);

    AnyDictionary changed = dictionary;
    changed.insertOrAssign("alpha", 2.5);
    changed.insertOrAssign("aardvark", AnyList{1, "x"});
    EXPECT_EQ(changed.keys(), (std::vector<std::string>{"Beta", "aardvark", "alpha", "mid", "zeta"}));
    EXPECT_EQ(*changed.find("alpha"), AnyValue(2.5));
    EXPECT_NE(changed, dictionary);
}

// Keys made from a text own a copy, which must follow the dictionary through
// copies and moves, short (kept inside the key) or long.
TEST(AnyDictionary, OwnedKeysSurviveCopiesAndMovesOfTheDictionary) {
    std::optional<AnyDictionary> original;
    {
        // Both strings die at the end of this block, so the dictionary needs its own copies; the
        // literal behind the lasting key outlives them.
        std::string shortKey = "k";
        std::string longKey(40, 'x');
        original.emplace(std::vector<AnyDictionary::Entry>{{shortKey, 1}, {longKey, 2},
                                                           {vccommon::DictionaryKey::lasting("lasting"), 3}});
    }
    AnyDictionary copy = *original;
    AnyDictionary moved = std::move(*original);
    // Destroys the source, so the copy and the moved dictionary must stand on their own.
    original.reset();
    for (const AnyDictionary* dictionary : {&copy, &moved}) {
        EXPECT_EQ(dictionary->keys(), (std::vector<std::string>{"k", "lasting", std::string(40, 'x')}));
        EXPECT_EQ(*dictionary->find(std::string(40, 'x')), AnyValue(2));
    }
    AnyDictionary assigned;
    assigned = copy;
    // Overwrites the source of the assignment, whose target must keep its keys.
    copy = AnyDictionary{};
    EXPECT_EQ(*assigned.find("k"), AnyValue(1));
}

TEST(AnyValue, KeepsItsKindSoOneIsNotTrueAndADateIsNotItsText) {
    EXPECT_NE(AnyValue(1), AnyValue(true));
    EXPECT_NE(AnyValue(std::int64_t{1}), AnyValue(1.0));
    const auto date = foundation::Date::fromMicrosecondsSince1970(1'714'557'600'123'456);
    EXPECT_NE(AnyValue(date), AnyValue("2024-05-01T10:00:00.123Z"));
    EXPECT_EQ(*AnyValue(date).as<foundation::Date>(), date);
    // Asking for another kind gives a null pointer; nothing is converted.
    EXPECT_EQ(AnyValue(date).as<std::string>(), nullptr);
}

TEST(AnyValue, JSONFormWritesDatesAsInternetTimeAndNonFiniteNumbersAsNull) {
    const AnyDictionary row{
        {"at", foundation::Date::fromMicrosecondsSince1970(1'714'557'600'123'456)},
        {"flag", false},
        {"list", AnyList{1, "two", AnyValue::Null{}}},
        {"nested", AnyDictionary{{"k", std::numeric_limits<double>::infinity()}}},
        {"n", std::int64_t{-5}},
    };
    // The date loses its microseconds, .123456 becoming .123, and infinity turns into null because
    // JSON has no number for it.
    EXPECT_EQ(nlohmann::json(row).dump(),
              R"({"at":"2024-05-01T10:00:00.123Z","flag":false,"list":[1,"two",null],"n":-5,"nested":{"k":null}})");
}

}  // namespace
