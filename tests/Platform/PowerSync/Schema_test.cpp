/*
 * Checks schema definitions as plain values, with no database opened: whether two tables compare
 * equal, what the attachment table helper builds, and what validate() reports. Equality comes
 * first because the attachment test relies on it to compare two whole tables at once. Validation
 * is driven by a table of broken schemas, where the thrown message must match exactly, followed by
 * one schema that has to pass.
 */
#include "PowerSync/Schema.hpp"

#include <gtest/gtest.h>

#include "PowerSync/AttachmentTable.hpp"
#include "PowerSync/SchemaError.hpp"

using namespace powersync;

TEST(SchemaTest, TablesCompareByEveryOption) {
    Table base{.name = "t", .columns = {Column::text("a")}};
    EXPECT_EQ(base, (Table{.name = "t", .columns = {Column{"a", ColumnType::text}}}));
    // One copy per option, and each copy differs from base in a single field, so an equality that
    // skipped that field would fail the loop. A new option needs a larger count here and a line of
    // its own.
    std::vector<Table> variants(9, base);
    variants[0].name = "u";
    variants[1].columns = {Column::integer("a")};
    variants[2].indexes = {Index::ascending("i", {"a"})};
    variants[3].localOnly = true;
    variants[4].insertOnly = true;
    variants[5].viewNameOverride = "v";
    variants[6].trackMetadata = true;
    variants[7].trackPreviousValues = true;
    variants[8].ignoreEmptyUpdates = true;
    for (const auto& variant : variants) EXPECT_NE(variant, base);
    EXPECT_EQ(variants[5].viewName(), "v");
    EXPECT_EQ(base.viewName(), "t");
}

TEST(SchemaTest, AttachmentTableIsALocalOnlyTableOfFileState) {
    Table table = AttachmentTable("attachments_agents_avatar");
    EXPECT_EQ(table.name, "attachments_agents_avatar");
    EXPECT_TRUE(table.localOnly);
    EXPECT_FALSE(table.insertOnly);
    std::vector<std::string> names;
    for (const auto& column : table.columns) names.push_back(column.name);
    EXPECT_EQ(names, (std::vector<std::string>{"filename", "local_uri", "timestamp", "size", "media_type", "state",
                                               "meta_data"}));
    EXPECT_EQ(table, AttachmentTable("attachments_agents_avatar"));
}

TEST(SchemaTest, ValidationNamesTheFault) {
    struct Case {
        Schema schema;
        std::string message;
    };
    // Each schema holds one fault. Names clash without regard to case: "Id" counts as id, "A"
    // repeats "a", and the view name "T" collides with table t.
    const std::vector<Case> cases = {
        {Schema{{Table{.name = ""}}}, "a table has an empty name"},
        {Schema{{Table{.name = "t", .columns = {Column::text("Id")}}}},
         "table t declares \"id\", which every table has as its primary key"},
        {Schema{{Table{.name = "t", .columns = {Column::text("")}}}}, "table t has a column with an empty name"},
        {Schema{{Table{.name = "t", .columns = {Column::text("a"), Column::real("A")}}}},
         "table t declares column A twice"},
        {Schema{{Table{.name = "t"}, Table{.name = "x", .viewNameOverride = "T"}}}, "table T is defined twice"},
        {Schema{{Table{.name = "t", .indexes = {Index::ascending("i", {"nope"})}}}},
         "index i of table t names unknown column nope"},
        {Schema{{Table{.name = "t", .indexes = {Index{"i", {}}}}}}, "index i of table t has no columns"},
    };
    for (const auto& testCase : cases) {
        try {
            testCase.schema.validate();
            ADD_FAILURE() << "accepted: " << testCase.message;
        } catch (const SchemaError& error) {
            EXPECT_EQ(error.message(), testCase.message);
        }
    }
    // An index may name id although no column declares it.
    EXPECT_NO_THROW((Schema{{Table{.name = "t", .columns = {Column::text("a")},
                                   .indexes = {Index::ascending("by_id", {"id", "a"})}}}}
                         .validate()));
}
