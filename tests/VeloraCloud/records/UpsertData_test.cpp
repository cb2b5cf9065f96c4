// The upsert payload's JSON form, equality and text form.
#include <gtest/gtest.h>

#include <string>

#include "VeloraCloud/records/UpsertData.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"

namespace {

using VelUserCore::Device;
using VelUserCore::Installation;
using VelUserCore::MediaSourceAttribution;

// Smallest payload used by the tests: each record gets its id and nothing else. The constructor
// takes installation, attribution, device in that order.
vc::UpsertData idsOnly() {
    Installation installation;
    installation.id = "inst-1";
    MediaSourceAttribution attribution;
    attribution.id = "attr-1";
    Device device;
    device.id = "dev-1";
    return vc::UpsertData(installation, attribution, device);
}

// The attribution travels under the key `media_source`. Whole objects are compared, so an unset
// field written out as null would fail here too.
TEST(UpsertData, RecordsHoldingOnlyTheirIdsStillEncodeAllThreeMembers) {
    EXPECT_EQ(idsOnly().encoded(), (nlohmann::json{{"device", {{"id", "dev-1"}}},
                                                    {"installation", {{"id", "inst-1"}}},
                                                    {"media_source", {{"id", "attr-1"}}}}));
}

TEST(UpsertData, EncodesFilledFieldsUnderTheirKeysAndReadsThemBack) {
    auto data = idsOnly();
    Installation installation = data.installation();
    installation.appVersion = "2.4.1";
    installation.appleAppID = 42;
    MediaSourceAttribution attribution = data.attribution();
    // 1.25 has an exact binary form, so the comparison with the JSON number 1.25 below needs no
    // tolerance.
    attribution.costAmount = foundation::Decimal::parse("1.25");
    Device device = data.device();
    device.deviceName = "lab-01";
    vc::UpsertData filled(installation, attribution, device);

    auto json = filled.encoded();
    EXPECT_EQ(json["installation"], (nlohmann::json{{"id", "inst-1"}, {"app_version", "2.4.1"}, {"apple_app_id", 42}}));
    EXPECT_EQ(json["media_source"], (nlohmann::json{{"id", "attr-1"}, {"cost_amount", 1.25}}));
    EXPECT_EQ(json["device"], (nlohmann::json{{"id", "dev-1"}, {"device_name", "lab-01"}}));
    EXPECT_EQ(vc::UpsertData::decoded(json), filled);
}

TEST(UpsertData, DecodingNeedsEveryMemberAndIgnoresOthers) {
    auto json = idsOnly().encoded();
    json["extra"] = {{"id", "x"}};
    EXPECT_EQ(vc::UpsertData::decoded(json), idsOnly());

    // Each round starts from a full payload and drops one key, so the reported column can only be
    // the one just erased.
    for (const char* missing : {"device", "installation", "media_source"}) {
        auto partial = idsOnly().encoded();
        partial.erase(missing);
        try {
            vc::UpsertData::decoded(partial);
            // Reached only when decoding did not throw. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << missing;
        } catch (const vccommon::RecordDecodingError& error) {
            EXPECT_EQ(error.column(), missing);
            EXPECT_EQ(error.kind(), vccommon::RecordDecodingError::Kind::keyNotFound);
        }
    }
    // The `device` key is present but its id is a number, so the failure has to come from decoding
    // the nested record.
    auto badDevice = idsOnly().encoded();
    badDevice["device"] = {{"id", 5}};
    EXPECT_THROW(vc::UpsertData::decoded(badDevice), vccommon::RecordDecodingError);
}

TEST(UpsertData, EqualWhenAllThreeRecordsAre) {
    auto data = idsOnly();
    // One changed optional field in one record is enough to make the payloads differ.
    Device other = data.device();
    other.osVersion = "6.1";
    EXPECT_NE(vc::UpsertData(data.installation(), data.attribution(), other), data);
    // The members stand in another order than in the test above, which must not matter to
    // decoding.
    EXPECT_EQ(vc::UpsertData::decoded(nlohmann::json::parse(
                  R"({"media_source":{"id":"attr-1"},"installation":{"id":"inst-1"},"device":{"id":"dev-1"}})")),
              data);
}

TEST(UpsertData, TextFormNamesEachRecord) {
    const auto text = idsOnly().description();
    // Only the start, the joints and the end are pinned, so the fields after each id may change
    // without breaking this test.
    EXPECT_TRUE(text.starts_with("UpsertData(installation: Installation(id: \"inst-1\""));
    EXPECT_NE(text.find(", attribution: MediaSourceAttribution(id: \"attr-1\""), std::string::npos);
    EXPECT_NE(text.find(", device: Device(id: \"dev-1\""), std::string::npos);
    EXPECT_TRUE(text.ends_with("))"));
}

}  // namespace
