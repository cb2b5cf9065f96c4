/*
 * Checks the dynamic value types through their public behaviour: the sorted dictionary, the shared
 * table that hands out dictionary rows, the kinds a value keeps apart, and the JSON form. Most
 * dictionary tests build one instance, copy or change it, and then compare both, so that storage
 * shared between copies would show as a change in the wrong one. Table rows are compared with
 * dictionaries built directly from entries, which serve as the reference for equality, lookup,
 * iteration and JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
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
    // Five entries go in and four keys come out, because "alpha" is given twice and its later
    // value wins. The order is by character code, so "Beta" precedes "alpha": capitals sort before
    // small letters.
    const AnyDictionary dictionary(std::vector<AnyDictionary::Entry>{
        {"zeta", 1}, {"alpha", "a"}, {"Beta", true}, {"alpha", "second"}, {"mid", AnyValue::Null{}}});
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string>{"Beta", "alpha", "mid", "zeta"}));
    EXPECT_EQ(*dictionary.find("alpha"), AnyValue("second"));
    // A key holding null is still found, so callers must tell a null pointer (no such key) from a
    // pointer to a null value.
    EXPECT_TRUE(dictionary.find("mid")->isNull());
    EXPECT_EQ(dictionary.find("absent"), nullptr);

    AnyDictionary changed = dictionary;
    changed.insertOrAssign("alpha", 2.5);
    // A new key goes to its sorted place and not to the end: "aardvark" lands between "Beta" and
    // "alpha".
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
        // Both strings die at the end of this block, before the dictionary is copied or read, so a
        // key that merely pointed at them would dangle.
        std::string shortKey = "k";
        std::string longKey(40, 'x');
        original.emplace(std::vector<AnyDictionary::Entry>{{shortKey, 1}, {longKey, 2},
                                                           {vccommon::DictionaryKey::lasting("lasting"), 3}});
    }
    AnyDictionary copy = *original;
    AnyDictionary moved = std::move(*original);
    // Destroys the source before the checks, so neither the copy nor the moved dictionary can lean
    // on its storage.
    original.reset();
    for (const AnyDictionary* dictionary : {&copy, &moved}) {
        EXPECT_EQ(dictionary->keys(), (std::vector<std::string>{"k", "lasting", std::string(40, 'x')}));
        EXPECT_EQ(*dictionary->find(std::string(40, 'x')), AnyValue(2));
    }
    AnyDictionary assigned;
    assigned = copy;
    // Overwrites the source of the assignment, so the lookup below must be answered from the
    // assigned dictionary's own hold on the key.
    copy = AnyDictionary{};
    EXPECT_EQ(*assigned.find("k"), AnyValue(1));
}

// Rows of a shared table behave as dictionaries of their own: a column a row
// leaves empty is no key of it (a null value is), and changing one row copies
// it out, leaving the table and every other copy as they were.
TEST(AnyDictionary, RowsOfASharedTableBehaveAsDictionariesOfTheirOwn) {
    using vccommon::AnyDictionaryTable;
    using vccommon::DictionaryKey;
    auto table = std::make_shared<AnyDictionaryTable>(
        std::vector<DictionaryKey>{DictionaryKey::lasting("a"), DictionaryKey::lasting("b"), "c"}, 1);
    // Rows are filled one at a time, columns in rising order. The first sets columns 0 and 2 and
    // skips "b", the second holds only a null "b", the third only a 0, and the last stays empty.
    table->addRow();
    table->set(0, 1);
    table->set(2, "x");
    table->addRow();
    table->set(1, AnyValue::Null{});
    table->addRow();
    // Three columns allow indexes 0 to 2. The refused call leaves the row usable, as the next line
    // fills column 1 of the same row.
    EXPECT_THROW(table->set(3, 0), std::logic_error);
    table->set(1, 0);
    EXPECT_THROW(table->set(1, 1), std::logic_error) << "a column filled twice";
    EXPECT_THROW(table->set(0, 1), std::logic_error) << "out of order";
    table->addRow();
    const std::vector<AnyDictionary> rows = AnyDictionaryTable::rows(table);
    // Gives up the test's own pointer, so from here the rows themselves must keep the shared
    // values alive.
    table.reset();

    const std::vector<AnyDictionary> expected{AnyDictionary{{"a", 1}, {"c", "x"}},
                                              AnyDictionary{{"b", AnyValue::Null{}}}, AnyDictionary{{"b", 0}},
                                              AnyDictionary{}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i], expected[i]);
        // Equality is tried both ways round because the two operands are built differently, one as
        // a table row and one from entries.
        EXPECT_EQ(expected[i], rows[i]);
        EXPECT_EQ(rows[i].keys(), expected[i].keys());
        EXPECT_EQ(rows[i].size(), expected[i].size());
        EXPECT_EQ(rows[i].empty(), expected[i].empty());
        EXPECT_EQ(nlohmann::json(rows[i]), nlohmann::json(expected[i]));
        // Iteration must step over empty columns: the first row yields 2 entries from 3 columns.
        EXPECT_EQ(std::distance(rows[i].begin(), rows[i].end()), static_cast<std::ptrdiff_t>(expected[i].size()));
    }
    EXPECT_EQ(rows[0].find("b"), nullptr);
    EXPECT_EQ(rows[0].find("zzz"), nullptr);
    EXPECT_TRUE(rows[1].contains("b"));
    EXPECT_NE(rows[0], rows[1]);

    AnyDictionary changed = rows[0];
    // "b" was an empty column in this row, so this adds a key between "a" and "c", while the next
    // line replaces an existing value.
    changed.insertOrAssign("b", 2);
    changed.insertOrAssign("a", "one");
    EXPECT_EQ(changed, (AnyDictionary{{"a", "one"}, {"b", 2}, {"c", "x"}}));
    EXPECT_EQ(rows[0], expected[0]);
    EXPECT_EQ(rows[1], expected[1]);
}

// A table too large for one block of values still gives every row its own
// values, however the rows fall on the blocks.
TEST(AnyDictionary, RowsOfALargeTableKeepTheirValues) {
    using vccommon::AnyDictionaryTable;
    using vccommon::DictionaryKey;
    constexpr int kRows = 5'000;
    auto table = std::make_shared<AnyDictionaryTable>(
        std::vector<DictionaryKey>{DictionaryKey::lasting("id"), DictionaryKey::lasting("n"), DictionaryKey::lasting("x")},
        0);
    for (int i = 0; i < kRows; ++i) {
        table->addRow();
        table->set(0, "row-" + std::to_string(i));
        table->set(1, i);
        // Every third row leaves "x" empty, so full and partial rows alternate across the table:
        // row 3 has two keys, row 4 has three with "x" at 2.0.
        if (i % 3 != 0) table->set(2, i * 0.5);
    }
    const auto rows = AnyDictionaryTable::rows(std::move(table));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        AnyDictionary expected{{"id", "row-" + std::to_string(i)}, {"n", i}};
        if (i % 3 != 0) expected.insertOrAssign("x", i * 0.5);
        // A fatal assertion stops at the first wrong row instead of reporting thousands.
        ASSERT_EQ(row, expected) << "row " << i;
        ASSERT_EQ(*row.find("n"), AnyValue(i)) << "row " << i;
    }
}

TEST(AnyValue, KeepsItsKindSoOneIsNotTrueAndADateIsNotItsText) {
    EXPECT_NE(AnyValue(1), AnyValue(true));
    EXPECT_NE(AnyValue(std::int64_t{1}), AnyValue(1.0));
    // The value is in microseconds, and its last three digits (456) are finer than the
    // milliseconds of the text it is compared with.
    const auto date = foundation::Date::fromMicrosecondsSince1970(1'714'557'600'123'456);
    EXPECT_NE(AnyValue(date), AnyValue("2024-05-01T10:00:00.123Z"));
    EXPECT_EQ(*AnyValue(date).as<foundation::Date>(), date);
    // Asking for a kind the value does not hold gives a null pointer, with no conversion to text.
    EXPECT_EQ(AnyValue(date).as<std::string>(), nullptr);
}

TEST(AnyValue, JSONFormWritesDatesAsInternetTimeAndNonFiniteNumbersAsNull) {
    // "nested" is given before "n", yet the output has "n" first, since keys are written sorted.
    // The date loses its last 456 microseconds, and infinity becomes null because JSON has no such
    // number.
    const AnyDictionary row{
        {"at", foundation::Date::fromMicrosecondsSince1970(1'714'557'600'123'456)},
        {"flag", false},
        {"list", AnyList{1, "two", AnyValue::Null{}}},
        {"nested", AnyDictionary{{"k", std::numeric_limits<double>::infinity()}}},
        {"n", std::int64_t{-5}},
    };
    EXPECT_EQ(nlohmann::json(row).dump(),
              R"({"at":"2024-05-01T10:00:00.123Z","flag":false,"list":[1,"two",null],"n":-5,"nested":{"k":null}})");
}

}  // namespace
