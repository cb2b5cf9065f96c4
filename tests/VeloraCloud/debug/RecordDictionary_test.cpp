/*
 * Checks that vccommon::asDictionary turns a record into a dictionary with one entry per filled
 * field, keyed by column name. The typed suite runs once for each type in vctest::AllRecordTypes
 * and takes the expected keys and values from that type's field descriptors, so it has no column
 * list of its own. The plain test below works the other way round: its keys are written by hand,
 * so a wrong column name in the descriptors shows up there although the typed suite would agree
 * with it.
 */
#include <gtest/gtest.h>

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCommon/RecordDictionary.hpp"
#include "support/AllRecordTypes.hpp"

namespace {

using vccommon::AnyValue;

// Empty because the test body builds its record from TypeParam; the template exists only to give
// the typed suite a fixture.
template <class R>
class EveryRecordTypeDictionary : public ::testing::Test {};
TYPED_TEST_SUITE(EveryRecordTypeDictionary, vctest::AllRecordTypes, vctest::RecordTypeNames);

// The dictionary holds what the record's JSON holds: each filled field under
// its column key with its value's own kind, and nothing for an empty one.
TYPED_TEST(EveryRecordTypeDictionary, HoldsEveryFilledFieldByColumnKeyWithItsKind) {
    const TypeParam record = vctest::filledRecord<TypeParam>();
    const vccommon::AnyDictionary dictionary = vccommon::asDictionary(record);
    // Counts the fields that must be present, for the size comparison after the loop.
    std::size_t stored = 0;
    for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<TypeParam>()) {
        const AnyValue* value = dictionary.find(field.column);
        // A field that isn't stored must have no key at all, not a key with an empty value, and it
        // stays out of the count.
        if (!field.isStored()) {
            EXPECT_EQ(value, nullptr) << field.column;
            continue;
        }
        ++stored;
        // This has to be an ASSERT, since the cases below dereference the pointer.
        ASSERT_NE(value, nullptr) << field.column;
        // The descriptor reads the field through a pointer to the record and returns a variant. If
        // kind and alternative disagree, std::get throws and the test fails.
        const vccommon::FieldValue expected = field.get(&record);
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
                // Both integer kinds are compared as std::int64_t, whatever the width of the
                // member.
                EXPECT_EQ(*value, AnyValue(std::get<std::int64_t>(expected))) << field.column;
                break;
            case vccommon::FieldKind::optionalDecimal:
                // Compared with a literal, which has to match the decimal that filledRecord puts
                // in. 1234.25 is exact in binary, so plain equality works.
                EXPECT_EQ(*value, AnyValue(1234.25)) << field.column;
                break;
            case vccommon::FieldKind::alwaysEmptyDate: break;
        }
    }
    // The loop only looks up keys it knows; the size catches an extra one.
    EXPECT_EQ(dictionary.size(), stored);

    // Moving the record out and going through the type-erased record give the same.
    EXPECT_EQ(vccommon::asDictionary(vccommon::AnyRecord(record)), dictionary);
    // Moves from a copy, so the dictionary made from the untouched record stays the reference.
    TypeParam moved = record;
    EXPECT_EQ(vccommon::asDictionary(std::move(moved)), dictionary);

    // With only the id set, a single entry must remain.
    TypeParam empty;
    empty.id = "only";
    EXPECT_EQ(vccommon::asDictionary(empty), (vccommon::AnyDictionary{{"id", "only"}}));
}

// The keys are the tables' own column names, written out here: a run of
// capitals is one lower-case word, and no key is made from its field's name.
TEST(RecordDictionary, KeysAreTheTablesColumnNames) {
    // 2024-05-01 10:00:00 UTC, used for both date columns below.
    const auto createdAt = foundation::Date::fromMicrosecondsSince1970(1'714'557'600'000'000);

    // The whole dictionary is compared, so the fields left unset here must be absent too.
    // oneSignalID gives onesignal_id, where splitting at each capital would give one_signal_id.
    VelUserCore::Installation installation;
    installation.id = "i1";
    installation.createdAt = createdAt;
    installation.appleAppID = 42;
    installation.appleATTConsent = "authorized";
    installation.appleIDFV = "idfv";
    installation.appleDeviceTokenAPNS = "apns";
    installation.oneSignalID = "os";
    installation.firebaseAppInstanceID = "fb";
    EXPECT_EQ(vccommon::asDictionary(installation),
              (vccommon::AnyDictionary{{"id", "i1"},
                                       {"created_at", createdAt},
                                       {"apple_app_id", std::int64_t{42}},
                                       {"apple_att_consent", "authorized"},
                                       {"apple_idfv", "idfv"},
                                       {"apple_device_token_apns", "apns"},
                                       {"onesignal_id", "os"},
                                       {"firebase_app_instance_id", "fb"}}));

    VelUserCore::MediaSourceAttribution attribution;
    attribution.id = "m1";
    attribution.installationId = "i1";
    attribution.adGroup = "group";
    attribution.clickLabel = "label";
    attribution.costCurrency = "EUR";
    EXPECT_EQ(vccommon::asDictionary(attribution),
              (vccommon::AnyDictionary{{"id", "m1"},
                                       {"installation_id", "i1"},
                                       {"ad_group", "group"},
                                       {"click_label", "label"},
                                       {"cost_currency", "EUR"}}));

    // The arguments are positional: the first comes out under id and the last, the date, under
    // updated_at.
    const VelUserCore::OrganizationUser member("o1", "u1", "admin", true, createdAt);
    EXPECT_EQ(vccommon::asDictionary(member), (vccommon::AnyDictionary{{"id", "o1"},
                                                                       {"user_id", "u1"},
                                                                       {"role_name", "admin"},
                                                                       {"is_active", true},
                                                                       {"updated_at", createdAt}}));
}

}  // namespace
