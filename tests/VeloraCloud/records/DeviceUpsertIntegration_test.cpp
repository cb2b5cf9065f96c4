// The device upsert end to end: the default change gathering over a real
// local database, the backend client of the slot, and the local backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "../identity/DevClient.hpp"
#include "../identity/IdentityTestSupport.hpp"
#include "DeviceServices/Storefront.hpp"
#include "DeviceServices/UIDevice.hpp"
#include "Foundation/Bundle.hpp"
#include "ScriptedStore.hpp"
#include "UpsertTables.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/DeviceUpserter.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "support/DevBackend.hpp"

namespace {

using namespace std::chrono_literals;

// Tests count requests to this path alone, so signing in doesn't disturb the numbers.
constexpr char upsertPath[] = "/rest/v1/rpc/handle_device_installations_upsertion";

// Hands out the access token of the client's current session.
class ClientSessionEnforcer : public vccore::SessionEnforcing {
public:
    explicit ClientSessionEnforcer(std::shared_ptr<supabase::SupabaseClient> client) : client_(std::move(client)) {}
    vccore::VCSession enforce() override {
        // Read anew on each call, so the tokens follow the client's session. The client must
        // already be signed in, because the session is dereferenced directly; the fixture signs in
        // before it fills the slot.
        auto session = client_->auth().currentSession();
        return {session->accessToken, session->refreshToken};
    }

private:
    std::shared_ptr<supabase::SupabaseClient> client_;
};

// What this device reports: the shared value collections filled, the device
// facts set, a device identifier stored, and a session with the backend.
class DeviceUpsertIntegration : public identitytest::SlotsFixture {
protected:
    DeviceUpsertIntegration() {
        // The sink discards its messages, which keeps test output quiet.
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        dev.client->auth().signInAnonymously();
        InjectedValues::supabaseClient().set(dev.client);
        InjectedValues::sessionEnforcing().set(std::make_shared<ClientSessionEnforcer>(dev.client));

        auto& installation = vc::InstallationValueCollection::shared();
        installation.setAppleAppID(1234567890);
        installation.setAdjustID("adjust-1");
        installation.setOneSignalID("onesignal-1");
        auto& attribution = vc::AttributionValueCollection::shared();
        attribution.setTrackerToken("abc123");
        attribution.setNetwork("Organic");
        attribution.setCostAmount(foundation::Decimal::parse("1.25"));
        foundation::Bundle::main().setShortVersion("2.4.1");
        deviceservices::UIDevice::current().name.set("lab-01");
        deviceservices::Storefront::current().countryCode.set("CHE");
        // Gathering changes doesn't create a device identifier, so one has to exist beforehand;
        // without it no device would be reported.
        EXPECT_TRUE(vccore::DeviceIDRecorder::shared().getValue(0, true));
    }
    // These objects and slots are shared by the process, so what the constructor set must not
    // carry over into the next test.
    ~DeviceUpsertIntegration() override {
        deviceservices::UIDevice::current().reset();
        deviceservices::Storefront::current().countryCode.reset();
        foundation::Bundle::main().reset();
        InjectedValues::sessionEnforcing().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    // An upserter with every default but its subscriptions, which go to
    // collections nobody signals, so only the test's calls start runs.
    std::shared_ptr<vc::DeviceUpserter> upserter() {
        vc::DeviceUpserter::Options options;
        // The options point at members of this fixture, so an upserter must not be used after the
        // fixture is gone. Each call to this function makes a new one, which the tests use to
        // stand for a fresh process.
        options.installationValueCollecting = &quietInstallation;
        options.attributionValueCollecting = &quietAttribution;
        return vc::DeviceUpserter::make(options);
    }

    int upsertRequests() {
        auto log = backend.requestLog();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& r) { return r["path"] == upsertPath; }));
    }

    vctest::UpsertTables tables;
    vctest::DevBackend backend;
    // Declared after the backend it is built from, so it is also destroyed before it.
    identitytest::DevClient dev{backend};
    // Has a store of its own and is separate from the shared collection, so send() on the shared
    // one doesn't reach upserters made here.
    vc::InstallationValueCollection quietInstallation{vc::InstallationValueCollection::Options{
        std::make_shared<vctest::ScriptedStore<std::string>>(), runtime::Clock::system(), 0ms}};
    vc::AttributionValueCollection quietAttribution{vc::AttributionValueCollection::Options{
        std::make_shared<vctest::ScriptedStore<std::string>>(),
        std::make_shared<vctest::ScriptedStore<foundation::Decimal>>(), runtime::Clock::system(), 0ms}};
};

TEST_F(DeviceUpsertIntegration, TheBackendStoresWhatTheDeviceReportedAndNothingIsSentTwice) {
    // Gathered before the upsert to keep a copy of what should be sent; once the rows are stored
    // locally the same call returns nothing.
    const auto reported = vc::DeviceUpserter::defaultGetUpsertChanges();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->device().deviceName, "lab-01");
    EXPECT_EQ(reported->device().appleStoreCountry, "CHE");
    EXPECT_EQ(reported->installation().appleATTConsent, "notDetermined");
    EXPECT_EQ(reported->installation().appVersion, "2.4.1");
    EXPECT_EQ(reported->attribution().costAmount, foundation::Decimal::parse("1.25"));

    auto upserter = this->upserter();
    upserter->upsert();
    // Counted straight after the call, so upsert() must have made its request by the time it
    // returns.
    ASSERT_EQ(upsertRequests(), 1);

    const auto sent = reported->encoded();
    // Pairs each member of the payload with its table. Only the media source goes by different
    // names in the two places.
    for (const auto& [member, table] : {std::pair{"installation", "installation"}, std::pair{"device", "device"},
                                        std::pair{"media_source", "media_source_attribution"}}) {
        SCOPED_TRACE(member);
        auto rows = backend.rows("vel_user_core", table);
        ASSERT_EQ(rows.size(), 1u);
        // Walks the sent fields only, so columns that the backend fills in by itself don't matter.
        for (const auto& [key, value] : sent[member].items()) {
            EXPECT_EQ(rows[0][key], value) << key;
        }
    }

    // The same data under the same session: no second request.
    backend.clearRequestLog();
    // The same upserter is reused on purpose: it is the one that knows what it has just sent.
    upserter->upsert();
    EXPECT_EQ(upsertRequests(), 0);

    // Once the stored rows have come back into the local database, a fresh
    // process (no snapshot) finds nothing changed either.
    auto& database = vc::VelDatabase::shared();
    // All three rows must come back. Leaving one out would make its record count as new and be
    // reported in full.
    database.localUpsert(vccommon::decodeJSON<VelUserCore::Installation>(backend.rows("vel_user_core", "installation")[0]));
    database.localUpsert(vccommon::decodeJSON<VelUserCore::Device>(backend.rows("vel_user_core", "device")[0]));
    database.localUpsert(vccommon::decodeJSON<VelUserCore::MediaSourceAttribution>(
        backend.rows("vel_user_core", "media_source_attribution")[0]));
    // For equal rows a single detector still returns a record with just the id. Gathering has to
    // see that none of the three holds more than that and return nothing, or an empty upsert would
    // go out each time.
    EXPECT_EQ(vc::DeviceUpserter::defaultGetUpsertChanges(), std::nullopt);
    this->upserter()->upsert();
    EXPECT_EQ(upsertRequests(), 0);

    // A changed value is sent alone.
    deviceservices::UIDevice::current().name.set("lab-02");
    // Another new upserter, so the request comes from comparing "lab-02" with the stored "lab-01".
    // The log has stayed empty since it was cleared, which makes the expected count exactly one.
    this->upserter()->upsert();
    ASSERT_EQ(upsertRequests(), 1);
    EXPECT_EQ(backend.rows("vel_user_core", "device")[0]["device_name"], "lab-02");
}

TEST_F(DeviceUpsertIntegration, SettingTheSlotFirstStillBuildsTheSubscribedDefault) {
    class Unused : public vc::DeviceUpserting {
    public:
        void upsert() override { ADD_FAILURE() << "the replacement is not what the signals reach"; }
    };
    std::promise<vc::UpsertData> received;
    InjectedValues::deviceUpsertRequest().set([&](const vc::UpsertData& data) { received.set_value(data); });
    vc::installDefaultDeviceUpserter();
    InjectedValues::deviceUpserting().resetForTesting();
    auto replacement = std::make_shared<Unused>();
    InjectedValues::deviceUpserting().set(replacement);
    EXPECT_EQ(InjectedValues::deviceUpserting().get(), replacement);

    vc::InstallationValueCollection::shared().send();
    auto data = received.get_future();
    ASSERT_EQ(data.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(data.get().device().deviceName, "lab-01");
    EXPECT_EQ(upsertRequests(), 0) << "the override replaces the backend";
    InjectedValues::deviceUpsertRequest().set(nullptr);
}

}  // namespace
