/*
 * Runs the same three checks on each type in AllRecordTypes, so a type added to that list is
 * covered without new test code. They decode a bare id, send a filled record through JSON in two
 * date forms, and compare the table definition with the coding keys. The filled records come from
 * `filledRecord`.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/DateText.hpp"
#include "PowerSync/Schema.hpp"
#include "VeloraCloudCommon/RecordType.hpp"
#include "support/AllRecordTypes.hpp"

namespace {

using nlohmann::json;

template <class R>
class EveryRecordTypeTest : public ::testing::Test {};
TYPED_TEST_SUITE(EveryRecordTypeTest, vctest::AllRecordTypes, vctest::RecordTypeNames);

TYPED_TEST(EveryRecordTypeTest, DecodesTheTemplateObjectAndEncodesOnlyItsId) {
    // An id alone must be enough to decode, so no other field may be required.
    const auto record = vccommon::decodeJSON<TypeParam>(json{{"id", "fakeId"}});
    EXPECT_EQ(record.id, "fakeId");
    EXPECT_FALSE(vccommon::containsPopulatedOptional(record));
    EXPECT_EQ(vccommon::encodeJSON(record), json({{"id", "fakeId"}}));
}

TYPED_TEST(EveryRecordTypeTest, RoundTripsThroughJSON) {
    const TypeParam record = vctest::filledRecord<TypeParam>();
    // Guards the round trip below: a record with nothing set would pass it without testing any
    // optional field.
    EXPECT_TRUE(vccommon::containsPopulatedOptional(record));
    EXPECT_EQ(vccommon::decodeJSON<TypeParam>(vccommon::encodeJSON(record)), record);
    // Formatter and parser must use the same date form, and both calls below need these options,
    // or dates written one way would be read another.
    const vccommon::JSONCodingOptions localRow{
        [](foundation::Date date) { return foundation::formatDate(date, foundation::DateTextForm::spaceSeparatedZ()); },
        [](std::string_view text) { return foundation::parseDate(text, foundation::DateTextForm::spaceSeparatedZ()); },
    };
    EXPECT_EQ(vccommon::decodeJSON<TypeParam>(vccommon::encodeJSON(record, localRow), localRow), record);
}

TYPED_TEST(EveryRecordTypeTest, TableDefinitionFollowsTheKeys) {
    const powersync::Table table = TypeParam::table();
    const auto keys = vccommon::CodingKeys<TypeParam>::allCases();
    EXPECT_EQ(table.name, TypeParam::tableName());
    // Keys start with the id, which the table does not list, so column i belongs to key i + 1. The
    // sizes must agree before the loop indexes the keys.
    ASSERT_EQ(table.columns.size() + 1, keys.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        EXPECT_EQ(table.columns[i].name, keys[i + 1].column);
        EXPECT_EQ(table.columns[i].type, keys[i + 1].columnType);
    }
    EXPECT_TRUE(table.indexes.empty());
    EXPECT_FALSE(table.insertOnly || table.viewNameOverride || table.trackMetadata || table.trackPreviousValues ||
                 table.ignoreEmptyUpdates);
    // OrganizationUser is the single local-only table among the tested types.
    EXPECT_EQ(table.localOnly, (std::is_same_v<TypeParam, VelUserCore::OrganizationUser>));
    EXPECT_NO_THROW(powersync::Schema{{table}}.validate());
}

}  // namespace
