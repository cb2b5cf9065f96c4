/*
 * Checks, for each record type in the shared list, that turning a record into a dictionary keeps
 * its filled fields. The field descriptors drive the test: they give the column key, the kind and
 * a getter, and the getter's value is compared with the dictionary's entry. The type-erased and
 * moved-from routes must then give the same dictionary.
 */
#include <gtest/gtest.h>

#include "VeloraCloudCommon/RecordDictionary.hpp"
#include "support/AllRecordTypes.hpp"

namespace {

using vccommon::AnyValue;

template <class R>
class EveryRecordTypeDictionary : public ::testing::Test {};
TYPED_TEST_SUITE(EveryRecordTypeDictionary, vctest::AllRecordTypes, vctest::RecordTypeNames);

// The dictionary holds what the record's JSON holds: each filled field under
// its column key with its value's own kind, and nothing for an empty one.
TYPED_TEST(EveryRecordTypeDictionary, HoldsEveryFilledFieldByColumnKeyWithItsKind) {
    const TypeParam record = vctest::filledRecord<TypeParam>();
    const vccommon::AnyDictionary dictionary = vccommon::asDictionary(record);
    std::size_t stored = 0;
    for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<TypeParam>()) {
        const AnyValue* value = dictionary.find(field.column);
        // A field that is not stored must be absent even from a filled record, and it is left out
        // of the count.
        if (!field.isStored()) {
            EXPECT_EQ(value, nullptr) << field.column;
            continue;
        }
        ++stored;
        ASSERT_NE(value, nullptr) << field.column;
        const vccommon::FieldValue expected = field.get(&record);
        // The kind selects which alternative is read; std::get throws if the getter returned
        // another one. Both integer kinds arrive as 64-bit values.
        switch (field.kind) {
            case vccommon::FieldKind::text:
            case vccommon::FieldKind::optionalText:
                EXPECT_EQ(*value, AnyValue(std::get<std::string>(expected))) << field.column;
                break;
            case vccommon::FieldKind::optionalDate:
                EXPECT_EQ(*value, AnyValue(std::get<foundation::Date>(expected))) << field.column;
                break;
            case vccommon::FieldKind::optionalBool:
                EXPECT_EQ(*value, AnyValue(std::get<bool>(expected))) << field.column;
                break;
            case vccommon::FieldKind::optionalInteger:
            case vccommon::FieldKind::optionalInt64:
                EXPECT_EQ(*value, AnyValue(std::get<std::int64_t>(expected))) << field.column;
                break;
            case vccommon::FieldKind::optionalDecimal:
                // Decimals are compared as a double with the filled record's amount, which binary
                // floating point holds exactly.
                EXPECT_EQ(*value, AnyValue(1234.25)) << field.column;
                break;
            case vccommon::FieldKind::alwaysEmptyDate: break;
        }
    }
    // The loop proves the expected keys are there; the equal count proves there are no others.
    EXPECT_EQ(dictionary.size(), stored);

    // Moving the record out and going through the type-erased record give the same.
    EXPECT_EQ(vccommon::asDictionary(vccommon::AnyRecord(record)), dictionary);
    // Moves from a copy, so the original record stays whole.
    TypeParam moved = record;
    EXPECT_EQ(vccommon::asDictionary(std::move(moved)), dictionary);

    TypeParam empty;
    empty.id = "only";
    EXPECT_EQ(vccommon::asDictionary(empty), (vccommon::AnyDictionary{{"id", "only"}}));
}

}  // namespace
