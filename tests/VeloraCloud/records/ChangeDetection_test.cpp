// The installation, attribution and device change detectors: which fields
// they report against which stored rows.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceServices/ASIdentifierManager.hpp"
#include "DeviceServices/ATTrackingManager.hpp"
#include "DeviceServices/UIDevice.hpp"
#include "Foundation/Bundle.hpp"
#include "Foundation/Decimal.hpp"
#include "UpsertTables.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/records/AttributionChanges.hpp"
#include "VeloraCloud/records/DeviceChanges.hpp"
#include "VeloraCloud/records/InstallationChanges.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::Decimal;
using foundation::UUID;
using VelUserCore::Device;
using VelUserCore::Installation;
using VelUserCore::MediaSourceAttribution;

// The identifier is held twice. The UUID goes in through getInstallationID, and the lower-case
// text below is the id expected back, so comparing whole records also checks that the id is
// lower-cased.
const UUID installationID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const std::string installationIDText = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
// Contains upper-case letters on purpose: a check that this value comes out unchanged would prove
// nothing with digits alone.
const std::string vendorID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Captures the value by copy, so a source gives the same answer on each call and doesn't depend on
// the caller's variable. T is deduced from the argument, which is why an absent identifier is
// spelled with its type, as in constant(std::optional<UUID>()).
template <typename T>
std::function<T()> constant(T value) {
    return [value] { return value; };
}

// The installation as the sources below describe it, with every field known.
Installation currentInstallation() {
    Installation installation;
    installation.id = installationIDText;
    installation.velUserId = "user-1";
    installation.appVersion = "2.4.1";
    installation.appleAppID = 1234567890;
    installation.appleDeviceTokenAPNS = "apns-token";
    installation.appleATTConsent = "notDetermined";
    installation.appleIDFV = vendorID;
    installation.adjustID = "adjust-1";
    installation.oneSignalID = "os-1";
    installation.oneSignalUserID = "os-user-1";
    installation.firebaseAppInstanceID = "firebase-1";
    installation.onesignalSubscriptionId = "os-sub-1";
    // createdAt stays unset; tests that need a creation date set it themselves.
    return installation;
}

// Sources that report `current`'s values and `stored` as the stored row.
vc::InstallationChanges::Sources installationSources(const Installation& current,
                                                      std::function<std::optional<Installation>()> stored) {
    vc::InstallationChanges::Sources sources;
    // The requested id is dropped here, so tests using this source say nothing about which row is
    // looked up. The StoredRows tests cover that with the default source.
    sources.getLatestUpsertRecord = [stored](const std::string&) { return stored(); };
    // Fixed, not taken from current.id, so editing the id of `current` would not reach the
    // detector.
    sources.getInstallationID = constant(std::optional(installationID));
    // The values are copied when this function runs. Edits to `current` must come before the call;
    // later ones are not seen.
    sources.getVelUserID = constant(current.velUserId);
    sources.getAppVersion = constant(current.appVersion);
    sources.getAppleAppID = constant(current.appleAppID);
    sources.getAppleDeviceTokenAPNS = constant(current.appleDeviceTokenAPNS);
    sources.getAppleATTConsent = constant(current.appleATTConsent);
    sources.getAppleIDFV = constant(current.appleIDFV);
    sources.getAdjustID = constant(current.adjustID);
    sources.getOneSignalID = constant(current.oneSignalID);
    sources.getOneSignalUserID = constant(current.oneSignalUserID);
    sources.getFirebaseAppInstanceID = constant(current.firebaseAppInstanceID);
    sources.getOneSignalSubscriptionID = constant(current.onesignalSubscriptionId);
    return sources;
}

// The baseline for a comparison that finds nothing to send: the id is still reported and the other
// fields stay empty. Cases start from it and add the fields they expect.
Installation idOnly(const Installation& record) {
    Installation only;
    only.id = record.id;
    return only;
}

TEST(InstallationChanges, ReportsWhatDiffersFromTheStoredRow) {
    struct Case {
        std::string name;
        // Edits both copies in place before the sources are built; `expected` then receives the
        // edited current record, not the stored one.
        std::function<void(Installation& current, Installation& stored)> arrange;
        std::function<Installation(const Installation& current)> expected;
    };
    // The cases fix a one-sided rule: a field is reported when the current side has a value and
    // the stored side has a different one or none. With the push token cleared on the current side
    // and still stored, the result is the id only, so a removed value can't be seen in the
    // changes.
    const std::vector<Case> cases = {
        {"equal values give the id only", [](Installation&, Installation&) {}, idOnly},
        {"a changed value is sent alone",
         [](Installation& current, Installation&) { current.adjustID = "adjust-2"; },
         [](const Installation& current) {
             auto expected = idOnly(current);
             expected.adjustID = "adjust-2";
             return expected;
         }},
        {"a value the stored row lacks is sent",
         [](Installation&, Installation& stored) { stored.appleAppID.reset(); },
         [](const Installation& current) {
             auto expected = idOnly(current);
             // 1234567890 against an empty stored field counts as a difference, so the unchanged
             // current value is what gets sent.
             expected.appleAppID = current.appleAppID;
             return expected;
         }},
        {"a cleared value is not sent",
         [](Installation& current, Installation&) { current.appleDeviceTokenAPNS.reset(); }, idOnly},
        {"texts compare with their case",
         [](Installation& current, Installation&) { current.velUserId = "USER-1"; },
         [](const Installation& current) {
             auto expected = idOnly(current);
             // "USER-1" against a stored "user-1" is a change. Only identifiers used to find a row
             // are matched ignoring case.
             expected.velUserId = "USER-1";
             return expected;
         }},
        {"the stored creation date is not compared",
         [](Installation&, Installation& stored) { stored.createdAt = foundation::Date::now(); }, idOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are rebuilt for each case, so one arrangement can't leak into the next, and
        // they start out equal.
        auto current = currentInstallation();
        auto stored = currentInstallation();
        c.arrange(current, stored);
        auto changes = vc::InstallationChanges(installationSources(current, constant(std::optional(stored)))).changes();
        // Equal values must still give a record holding the id; an empty result is kept for a
        // missing identifier. The assertion also guards the dereference below.
        ASSERT_TRUE(changes);
        EXPECT_EQ(*changes, c.expected(current));
    }
}

TEST(InstallationChanges, WithoutAReadableStoredRowSendsTheWholeRecord) {
    const auto current = currentInstallation();
    // A failed read has to end like a missing row: the exception must not leave changes(), and
    // both runs expect the same full record.
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the read throws" : "no stored row");
        auto changes = vc::InstallationChanges(installationSources(current, [throws]() -> std::optional<Installation> {
                           if (throws) throw std::runtime_error("no such table: installation");
                           return std::nullopt;
                       })).changes();
        ASSERT_TRUE(changes);
        EXPECT_EQ(*changes, current);
        EXPECT_EQ(changes->appleATTConsent, "notDetermined");
        // Lower-casing the vendor identifier along with the id would turn "0A1B2C3D" into
        // "0a1b2c3d" and fail here.
        EXPECT_EQ(changes->appleIDFV, vendorID) << "only the id is lower-cased";
    }
}

TEST(InstallationChanges, WithoutAnIdentifierReadsNothingElse) {
    // Counts calls to the stored-row source and the Adjust source only; the other sources remain
    // constants and are not observed. Being atomic, the count holds even if a source is called
    // from another thread.
    std::atomic<int> reads{0};
    auto sources = installationSources(currentInstallation(), [&] {
        ++reads;
        return std::optional<Installation>();
    });
    // Everything else is available, so an empty result can come only from the missing identifier.
    sources.getInstallationID = constant(std::optional<UUID>());
    sources.getAdjustID = [&] {
        ++reads;
        return std::optional<std::string>("adjust-1");
    };
    EXPECT_FALSE(vc::InstallationChanges(sources).changes());
    EXPECT_EQ(reads, 0);
}

TEST(InstallationChanges, TrackingConsentTextFollowsTheRawStatus) {
    // Statuses 0 to 3 have their own text and other numbers fall back to "unknown": 4 is the first
    // value past the named ones, 99 one far beyond them.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "notDetermined"}, {1, "restricted"}, {2, "denied"}, {3, "authorized"}, {4, "unknown"}, {99, "unknown"}};
    auto& tracking = deviceservices::ATTrackingManager::shared().trackingAuthorizationStatus;
    for (const auto& [status, text] : cases) {
        tracking.set(status);
        EXPECT_EQ(vc::InstallationChanges::defaultAppleATTConsent(), text) << status;
    }
    // The status belongs to a shared object, so it is put back for later tests. The loop uses
    // EXPECT, not ASSERT, so a mismatch still reaches this line.
    tracking.reset();
}

TEST(InstallationChanges, VendorIdentifierKeepsItsUpperCaseForm) {
    auto& device = deviceservices::UIDevice::current();
    device.identifierForVendor.set(UUID::parse(vendorID));
    // The text went through UUID::parse, so it matches only if the identifier is formatted in
    // upper case again on the way out.
    EXPECT_EQ(vc::InstallationChanges::defaultAppleIDFV(), vendorID);
    // A device without a vendor identifier must yield an empty optional, not an empty or all-zero
    // text.
    device.identifierForVendor.set(std::nullopt);
    EXPECT_EQ(vc::InstallationChanges::defaultAppleIDFV(), std::nullopt);
    device.reset();
}

// The default stored-row sources against a real local table.
class StoredRows : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the file roots are in place
    // before the tables and outlast them.
    vctest::ScopedFileRoots roots;
    vctest::UpsertTables tables;
};

TEST_F(StoredRows, RowsOfOtherInstallationsDoNotMaskFields) {
    // The newest row belongs to another installation that happens to share
    // this installation's values; this installation's own row is older.
    auto other = currentInstallation();
    other.id = "11111111-2222-4333-8444-555555555555";
    other.createdAt = foundation::Date::now();
    auto own = idOnly(currentInstallation());
    // Upper case in the row, while the detector looks it up with the lower-case form: "6F9619FF"
    // must match "6f9619ff".
    own.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    own.velUserId = "user-1";
    // Sixty seconds older than the other row. A lookup that simply took the newest row would find
    // `other`, whose values all equal the current ones, and would report the id only.
    own.createdAt = foundation::Date::fromSecondsSince1970(foundation::Date::now().secondsSince1970() - 60);
    vc::VelDatabase::shared().localUpsert(std::vector{own, other});

    // The empty stored-row source is a placeholder, replaced on the next line by the default
    // lookup under test.
    auto sources = installationSources(currentInstallation(), [] { return std::optional<Installation>(); });
    sources.getLatestUpsertRecord = vc::InstallationChanges::defaultLatestUpsertRecord;
    auto changes = vc::InstallationChanges(sources).changes();

    ASSERT_TRUE(changes);
    // The own row holds a user id and nothing else to compare, so every other current value is
    // still due to be sent.
    auto expected = currentInstallation();
    expected.velUserId.reset();  // the own row, matched ignoring case, has it
    EXPECT_EQ(*changes, expected);
}

TEST_F(StoredRows, NoRowOfThisInstallationSendsTheWholeRecord) {
    auto other = currentInstallation();
    other.id = "11111111-2222-4333-8444-555555555555";
    vc::VelDatabase::shared().localUpsert(other);
    // The lookup itself must come back empty instead of offering the other row.
    // WithoutAReadableStoredRowSendsTheWholeRecord shows that changes() then sends everything.
    EXPECT_EQ(vc::InstallationChanges::defaultLatestUpsertRecord(installationIDText), std::nullopt);
}

MediaSourceAttribution currentAttribution() {
    MediaSourceAttribution attribution;
    attribution.id = "a5b6c7d8-0000-4000-8000-000000000001";
    attribution.trackerToken = "abc123";
    attribution.trackerName = "Organic";
    attribution.network = "Organic";
    attribution.campaign = "spring";
    attribution.adGroup = "group";
    attribution.creative = "banner";
    attribution.clickLabel = "label";
    attribution.costType = "CPI";
    // Written with one decimal place so that a stored 1.50 can tell a comparison of amounts from a
    // comparison of texts.
    attribution.costAmount = Decimal::parse("1.5");
    attribution.costCurrency = "EUR";
    attribution.adid = "adid-1";
    return attribution;
}

vc::AttributionChanges::Sources attributionSources(const MediaSourceAttribution& current,
                                                    std::optional<MediaSourceAttribution> stored) {
    vc::AttributionChanges::Sources sources;
    // Takes the stored row as a plain value, unlike the installation and device helpers, because
    // no attribution test makes the read throw.
    sources.getLatestUpsertRecord = [stored](const std::string&) { return stored; };
    // Upper case against the lower-case id in currentAttribution(), so each comparison of a
    // reported record also checks the lower-casing.
    sources.getAttributionID = constant(UUID::parse("A5B6C7D8-0000-4000-8000-000000000001"));
    sources.getTrackerToken = constant(current.trackerToken);
    sources.getTrackerName = constant(current.trackerName);
    sources.getNetwork = constant(current.network);
    sources.getCampaign = constant(current.campaign);
    sources.getAdGroup = constant(current.adGroup);
    sources.getCreative = constant(current.creative);
    sources.getClickLabel = constant(current.clickLabel);
    sources.getCostType = constant(current.costType);
    sources.getCostAmount = constant(current.costAmount);
    sources.getCostCurrency = constant(current.costCurrency);
    sources.getAdid = constant(current.adid);
    return sources;
}

TEST(AttributionChanges, ReportsWhatDiffersFromTheStoredRow) {
    struct Case {
        std::string name;
        std::function<void(MediaSourceAttribution& current, MediaSourceAttribution& stored)> arrange;
        // Receives a record that already has its id and adds only what the case expects; an empty
        // body therefore means that the id alone is reported.
        std::function<void(MediaSourceAttribution& expected)> expectedBeyondId;
    };
    // 1.50 and 1.5 are the same amount, so the trailing zero must not cause a report, whereas 2.25
    // against 1.5 must. A cleared network behaves like a cleared installation field.
    const std::vector<Case> cases = {
        {"1.50 against 1.5 is no change",
         [](auto&, auto& stored) { stored.costAmount = Decimal::parse("1.50"); }, [](auto&) {}},
        {"a new tracker token is sent alone", [](auto& current, auto&) { current.trackerToken = "xyz789"; },
         [](auto& expected) { expected.trackerToken = "xyz789"; }},
        {"a new amount is sent", [](auto& current, auto&) { current.costAmount = Decimal::parse("2.25"); },
         [](auto& expected) { expected.costAmount = Decimal::parse("2.25"); }},
        {"a cleared network is not sent", [](auto& current, auto&) { current.network.reset(); }, [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto current = currentAttribution();
        auto stored = currentAttribution();
        c.arrange(current, stored);
        MediaSourceAttribution expected;
        expected.id = current.id;
        c.expectedBeyondId(expected);
        EXPECT_EQ(vc::AttributionChanges(attributionSources(current, stored)).changes(), expected);
    }
    // With no stored row at all, the whole attribution is reported, its id included.
    EXPECT_EQ(vc::AttributionChanges(attributionSources(currentAttribution(), std::nullopt)).changes(),
              currentAttribution());
}

TEST(AttributionChanges, WithoutAnIdentifierReportsNothing) {
    auto sources = attributionSources(currentAttribution(), std::nullopt);
    sources.getAttributionID = constant(std::optional<UUID>());
    EXPECT_EQ(vc::AttributionChanges(sources).changes(), std::nullopt);
}

TEST_F(StoredRows, RowsOfOtherAttributionsDoNotMaskFields) {
    // The newest row belongs to another attribution that happens to share
    // this one's values; this attribution's own row is older and holds only
    // its tracker token.
    auto other = currentAttribution();
    other.id = "11111111-2222-4333-8444-555555555555";
    other.createdAt = foundation::Date::now();
    MediaSourceAttribution own;
    own.id = "A5B6C7D8-0000-4000-8000-000000000001";
    own.trackerToken = currentAttribution().trackerToken;
    own.createdAt = foundation::Date::fromSecondsSince1970(foundation::Date::now().secondsSince1970() - 60);
    // `other` is both the newest row and the last one in the list, so neither the date nor the
    // position favours the row that should be found.
    vc::VelDatabase::shared().localUpsert(std::vector{own, other});

    auto sources = attributionSources(currentAttribution(), std::nullopt);
    sources.getLatestUpsertRecord = vc::AttributionChanges::defaultLatestUpsertRecord;
    auto changes = vc::AttributionChanges(sources).changes();

    ASSERT_TRUE(changes);
    auto expected = currentAttribution();
    expected.trackerToken.reset();  // the own row, matched ignoring case, has it
    EXPECT_EQ(*changes, expected);
}

TEST_F(StoredRows, NoRowOfThisAttributionSendsTheWholeRecord) {
    auto other = currentAttribution();
    other.id = "11111111-2222-4333-8444-555555555555";
    vc::VelDatabase::shared().localUpsert(other);
    EXPECT_EQ(vc::AttributionChanges::defaultLatestUpsertRecord(currentAttribution().id), std::nullopt);
}

const std::string deviceIDText = "9c8b7a65-4321-4fed-8cba-0123456789ab";

// Every field that deviceSources() reads must be set here, because that function dereferences each
// of them.
Device currentDevice() {
    Device device;
    device.id = deviceIDText;
    device.deviceCountry = "CH";
    device.deviceLanguage = "de";
    device.deviceType = "Linux";
    device.deviceName = "lab-01";
    device.osType = "linux";
    device.osVersion = "6.1.0";
    device.deviceModel = "x86_64";
    // The all-zero identifier is an ordinary value to the detector, so it is part of the full
    // record expected when nothing can be read from storage.
    device.appleIdfa = vc::DeviceChanges::zeroAdvertisingIdentifier;
    device.appleStoreCountry = "unknown";
    return device;
}

// `current` must have all the fields below filled: a case may change one but not reset it.
// `stored` is a function so that a test can make the read throw.
vc::DeviceChanges::Sources deviceSources(const Device& current, std::function<std::optional<Device>()> stored) {
    vc::DeviceChanges::Sources sources;
    sources.getLatestUpsertRecord = std::move(stored);
    sources.getDeviceID = [](bool createIfMissing) {
        // Runs inside changes(), so a test using this source fails if gathering changes ever asks
        // for a missing identifier to be created.
        EXPECT_FALSE(createIfMissing);
        return UUID::parse("9C8B7A65-4321-4FED-8CBA-0123456789AB");
    };
    sources.getDeviceCountry = constant(*current.deviceCountry);
    sources.getDeviceLanguage = constant(*current.deviceLanguage);
    sources.getDeviceType = constant(*current.deviceType);
    sources.getDeviceName = constant(*current.deviceName);
    sources.getOSType = constant(*current.osType);
    sources.getOSVersion = constant(*current.osVersion);
    sources.getDeviceModel = constant(*current.deviceModel);
    sources.getAppleIDFA = constant(*current.appleIdfa);
    sources.getAppleStoreCountry = constant(*current.appleStoreCountry);
    return sources;
}

TEST(DeviceChanges, ReportsWhatDiffersFromTheStoredRow) {
    struct Case {
        std::string name;
        std::function<void(Device& current, Device& stored)> arrange;
        std::function<void(Device& expected)> expectedBeyondId;
    };
    // The text "unknown" counts as a value: against an empty stored store country it is reported,
    // not treated as absent.
    const std::vector<Case> cases = {
        {"equal values give the id only", [](auto&, auto&) {}, [](auto&) {}},
        {"a new name is sent alone", [](auto& current, auto&) { current.deviceName = "lab-02"; },
         [](auto& expected) { expected.deviceName = "lab-02"; }},
        {"stored empty against \"unknown\" is a change", [](auto&, auto& stored) { stored.appleStoreCountry.reset(); },
         [](auto& expected) { expected.appleStoreCountry = "unknown"; }},
        {"fields without a source stay empty",
         [](auto&, auto& stored) {
             // No source supplies the user id or the push token, so what the row holds for them
             // must neither be reported as a difference nor copied into the changes.
             stored.userId = "user-1";
             stored.pushToken = "push";
         },
         [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto current = currentDevice();
        auto stored = currentDevice();
        c.arrange(current, stored);
        Device expected;
        expected.id = current.id;
        c.expectedBeyondId(expected);
        EXPECT_EQ(vc::DeviceChanges(deviceSources(current, constant(std::optional(stored)))).changes(), expected);
    }
    // A read that throws counts as no stored row, as with installations, and the full device is
    // reported.
    EXPECT_EQ(vc::DeviceChanges(deviceSources(currentDevice(), [] () -> std::optional<Device> {
                  throw std::runtime_error("no such table: device");
              })).changes(),
              currentDevice());
}

TEST(DeviceChanges, WithoutAnIdentifierReportsNothing) {
    auto sources = deviceSources(currentDevice(), constant(std::optional<Device>()));
    // Replaces the whole source, including its check on the argument, and leaves the other device
    // facts available.
    sources.getDeviceID = [](bool) { return std::optional<UUID>(); };
    EXPECT_EQ(vc::DeviceChanges(sources).changes(), std::nullopt);
}

TEST(DeviceChanges, InsideAnAppExtensionTheAdvertisingIdentifierIsZero) {
    auto& advertising = deviceservices::ASIdentifierManager::shared().advertisingIdentifier;
    advertising.set(*UUID::parse("12345678-9ABC-4DEF-8123-456789ABCDEF"));
    auto& tracking = deviceservices::ATTrackingManager::shared().trackingAuthorizationStatus;
    // 3 is the status the consent test above reads as "authorized". With it the real identifier is
    // returned, which gives the next check something to differ from.
    tracking.set(3);
    EXPECT_EQ(vc::DeviceChanges::defaultAppleIDFA(), "12345678-9ABC-4DEF-8123-456789ABCDEF");

    // Only the bundle path changes. The identifier and the consent are still set, so the zeros can
    // come only from the path ending in ".appex".
    foundation::Bundle::main().setBundlePath("/apps/Host.app/PlugIns/Widget.appex");
    EXPECT_EQ(vc::DeviceChanges::defaultAppleIDFA(), "00000000-0000-0000-0000-000000000000");

    // The bundle, the identifier and the status are shared, so all three go back before another
    // test reads them.
    foundation::Bundle::main().reset();
    advertising.reset();
    tracking.reset();
}

TEST_F(StoredRows, TheStoredDeviceRowMatchesIgnoringCase) {
    // The default sources use the identifier held by the recorder, so the row has to carry that
    // one; the fixed deviceIDText would match no row.
    auto deviceID = vccore::DeviceIDRecorder::shared().getValue(0, true);
    ASSERT_TRUE(deviceID);
    auto own = currentDevice();
    own.id = deviceID->uuidString();  // upper case, as another client may store it
    own.deviceName = "old-name";
    auto other = currentDevice();
    other.id = "00000000-1111-4222-8333-444444444444";
    vc::VelDatabase::shared().localUpsert(std::vector{other, own});

    auto stored = vc::DeviceChanges::defaultLatestUpsertRecord();
    ASSERT_TRUE(stored);
    // The row's id comes back as stored, in upper case. The lower-case form appears only in the
    // reported changes, as checked below.
    EXPECT_EQ(stored->id, own.id);

    auto current = currentDevice();
    current.id = deviceID->lowercasedString();
    auto sources = deviceSources(current, vc::DeviceChanges::defaultLatestUpsertRecord);
    // Replaces the fixed identifier from deviceSources(), so the lookup and the reported id both
    // come from the recorder.
    sources.getDeviceID = vc::DeviceChanges::defaultDeviceID;
    Device expected;
    expected.id = deviceID->lowercasedString();
    // "lab-01" against the stored "old-name" is the only difference. If the upper-case row were
    // not matched, the whole device would be reported instead.
    expected.deviceName = current.deviceName;
    EXPECT_EQ(vc::DeviceChanges(sources).changes(), expected);
}

}  // namespace
