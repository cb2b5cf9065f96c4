/*
 * Covers two record types whose update date is always empty, plus the details of each. The shared
 * typed test shows that `updated_at` stays a key and a column although no route can fill it:
 * decoding skips it and setting it through its descriptor has no effect. The remaining tests pin
 * the columns, partial change records and text form of Installation, and the exact decimal cost of
 * MediaSourceAttribution.
 */
#include <gtest/gtest.h>

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace {

using nlohmann::json;
using VelUserCore::Installation;
using VelUserCore::MediaSourceAttribution;

// For literals known to parse; `value` throws on text that is not a decimal.
foundation::Decimal decimal(const char* text) { return foundation::Decimal::parse(text).value(); }

template <class R>
class NoUpdateDateTest : public ::testing::Test {};
using NoUpdateDateTypes = ::testing::Types<Installation, MediaSourceAttribution>;
TYPED_TEST_SUITE(NoUpdateDateTest, NoUpdateDateTypes);

TYPED_TEST(NoUpdateDateTest, UpdateDateIsNeverDecodedEncodedOrSet) {
    // The number 17 and the unreadable text would fail a normal date field. Here they decode
    // without error, because the incoming value is not looked at.
    for (const char* object : {R"({"id":"a","updated_at":"2024-05-01T10:00:00Z"})", R"({"id":"a","updated_at":17})",
                               R"({"id":"a","updated_at":"not a date"})"}) {
        const auto record = vccommon::decodeJSON<TypeParam>(json::parse(object));
        EXPECT_EQ(record.updatedAt(), std::nullopt) << object;
        EXPECT_EQ(record, vccommon::decodeJSON<TypeParam>(json{{"id", "a"}})) << object;
        EXPECT_FALSE(vccommon::containsPopulatedOptional(record)) << object;
        EXPECT_EQ(vccommon::encodeJSON(record), json({{"id", "a"}})) << object;
    }

    const vccommon::RecordType& type = vccommon::recordType<TypeParam>();
    const vccommon::FieldDescriptor* updatedAt = type.field("updated_at");
    ASSERT_NE(updatedAt, nullptr);
    // The descriptor has to exist and come last, with its own kind, so that generic code can still
    // walk over the field.
    EXPECT_EQ(updatedAt, &type.fields.back());
    EXPECT_EQ(updatedAt->kind, vccommon::FieldKind::alwaysEmptyDate);
    vccommon::AnyRecord record = type.makeEmpty();
    // Setting a real date is accepted silently and leaves the field empty.
    record.set(*updatedAt, foundation::Date::now());
    EXPECT_EQ(record.as<TypeParam>()->updatedAt(), std::nullopt);

    // The table still has the column, so stored rows keep their shape.
    const powersync::Table table = TypeParam::table();
    ASSERT_EQ(table.columns.size(), 14u);
    EXPECT_EQ(table.columns.front().name, "created_at");
    EXPECT_EQ(table.columns.back(), powersync::Column::text("updated_at"));
    // The 14 columns plus the id make 15 keys.
    EXPECT_EQ(vccommon::CodingKeys<TypeParam>::allCases().size(), 15u);
}

TEST(InstallationTest, ColumnKeysAndTypes) {
    const powersync::Table table = Installation::table();
    EXPECT_EQ(table.name, "installation");
    std::vector<std::string> names;
    for (const auto& column : table.columns) {
        names.push_back(column.name);
        EXPECT_EQ(column.type, column.name == "apple_app_id" ? powersync::ColumnType::integer
                                                             : powersync::ColumnType::text)
            << column.name;
    }
    // The order counts too, since the comparison is between whole vectors.
    EXPECT_EQ(names, (std::vector<std::string>{"created_at", "vel_user_id", "app_version", "apple_app_id",
                                               "apple_device_token_apns", "apple_att_consent", "apple_idfv",
                                               "adjust_id", "onesignal_id", "onesignal_user_id",
                                               "firebase_app_instance_id", "amplitude_id",
                                               "onesignal_subscription_id", "updated_at"}));
}

TEST(InstallationTest, ChangeRecordEncodesOnlyWhatIsSet) {
    Installation change;
    change.id = "i1";
    change.appVersion = "2.1";
    // Zero is a set value, so it must be encoded, unlike a field that was left empty.
    change.appleAppID = 0;
    const json encoded = vccommon::encodeJSON(change);
    EXPECT_EQ(encoded, json({{"id", "i1"}, {"app_version", "2.1"}, {"apple_app_id", 0}}));
    // Needed besides the comparison above, because the JSON library treats 0 and 0.0 as equal.
    EXPECT_TRUE(encoded["apple_app_id"].is_number_integer());
    EXPECT_TRUE(vccommon::containsPopulatedOptional(change));

    Installation withoutAppID = change;
    withoutAppID.appleAppID.reset();
    EXPECT_NE(withoutAppID, change);
    EXPECT_FALSE(vccommon::encodeJSON(withoutAppID).contains("apple_app_id"));

    Installation dated = change;
    // One microsecond after the epoch is enough to make the records differ, so the creation date
    // takes part in equality.
    dated.createdAt = foundation::Date::fromMicrosecondsSince1970(1);
    EXPECT_NE(dated, change);

    EXPECT_THROW(vccommon::decodeJSON<Installation>(json::parse(R"({"id":"i","apple_app_id":"123"})")),
                 vccommon::RecordDecodingError);
}

TEST(InstallationTest, TextFormListsEveryFieldByName) {
    Installation installation;
    installation.id = "i1";
    installation.appleAppID = 5;
    installation.appVersion = "1.0";
    // The text uses property names such as appleAppID rather than column names, wraps set values
    // in Optional(...), and lists empty fields, `updatedAt` included, as nil.
    EXPECT_EQ(vccommon::describe(installation),
              "Installation(id: \"i1\", createdAt: nil, velUserId: nil, appVersion: Optional(\"1.0\"), "
              "appleAppID: Optional(5), appleDeviceTokenAPNS: nil, appleATTConsent: nil, appleIDFV: nil, "
              "adjustID: nil, oneSignalID: nil, oneSignalUserID: nil, firebaseAppInstanceID: nil, amplitudeId: nil, "
              "onesignalSubscriptionId: nil, updatedAt: nil)");
}

TEST(MediaSourceAttributionTest, CostAmountIsAnExactDecimalNumber) {
    const auto attribution =
        vccommon::decodeJSON<MediaSourceAttribution>(json::parse(R"({"id":"m","cost_amount":1.25})"));
    EXPECT_EQ(attribution.costAmount, decimal("1.25"));
    const json encoded = vccommon::encodeJSON(attribution);
    EXPECT_TRUE(encoded["cost_amount"].is_number());
    // Keys come out in alphabetical order, so cost_amount stands before id. The amount is a bare
    // number with no binary rounding digits.
    EXPECT_EQ(encoded.dump(), R"({"cost_amount":1.25,"id":"m"})");

    MediaSourceAttribution coarse = attribution;
    coarse.costAmount = decimal("1.5");
    MediaSourceAttribution fine = attribution;
    fine.costAmount = decimal("1.50");
    // Decimals compare by value, so 1.5 equals 1.50, and the hash must then ignore the trailing
    // zero as well.
    EXPECT_EQ(coarse, fine);
    EXPECT_EQ(std::hash<MediaSourceAttribution>{}(coarse), std::hash<MediaSourceAttribution>{}(fine));

    // A quoted amount is refused even though its text is a valid decimal.
    EXPECT_THROW(vccommon::decodeJSON<MediaSourceAttribution>(json::parse(R"({"id":"m","cost_amount":"1.25"})")),
                 vccommon::RecordDecodingError);
    EXPECT_EQ(MediaSourceAttribution::table().columns[10], powersync::Column::real("cost_amount"));
    EXPECT_EQ(MediaSourceAttribution::tableName(), "media_source_attribution");
}

}  // namespace
