// The remote procedures and the anonymous sign-in, against the local backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "DevClient.hpp"
#include "IdentityTestSupport.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "support/LogCapture.hpp"

namespace {

using vc::Debug_SessionStatus;

// Returns a fixed JSON body and a fixed description. The description does not depend on the JSON,
// so the upsert test can match the whole log line word for word.
class Payload : public vc::UpsertPayload {
public:
    explicit Payload(nlohmann::json json) : json_(std::move(json)) {}
    nlohmann::json encoded() const override { return json_; }
    std::string description() const override { return "UpsertData(installation: Installation(id: inst-1))"; }

private:
    nlohmann::json json_;
};

// The client is built from the backend, so the backend has to be declared first: members are
// constructed in declaration order and destroyed in reverse, which also ends the client before the
// backend.
class RemoteProceduresTest : public identitytest::SlotsFixture {
protected:
    vctest::DevBackend backend;
    identitytest::DevClient dev{backend};

    // Counts the logged requests whose path is exactly the given one, whatever their method or
    // status. The log is held in a local so that begin and end belong to the same container.
    int requestsTo(const std::string& path) {
        auto log = backend.requestLog();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const auto& r) { return r["path"] == path; }));
    }
};

TEST_F(RemoteProceduresTest, AnonymousSignInSendsTheDeviceIdentifierInLowerCase) {
    // The hex letters are upper case here and lower case in the expected metadata, so a change of
    // case on the way is visible.
    auto deviceID = *foundation::UUID::parse("0B3E4C52-6F0E-4C1E-9A57-0D8F1A2B3C4D");
    auto session = vc::signInAnonymously(dev.client, deviceID, "linux", "de");
    EXPECT_TRUE(session.user.isAnonymous);
    nlohmann::json expected{
        {"device_id", "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d"}, {"platform", "linux"}, {"device_language", "de"}};
    // Compares just the keys that were expected, so further metadata on the user does not break
    // the test.
    for (const auto& [key, value] : expected.items()) {
        EXPECT_EQ(session.user.userMetadata[key], value) << key;
    }
}

TEST_F(RemoteProceduresTest, UpsertNeedsThirtySecondsLeftOnTheClientsSession) {
    auto session = dev.client->auth().signInAnonymously();
    nlohmann::json payload{
        {"installation", {{"id", "inst-1"}, {"user_id", session.user.id}, {"app_version", "1.2.3"}}},
        {"device", {{"id", "dev-1"}, {"user_id", session.user.id}, {"device_name", "Lab"}}},
        {"media_source", nullptr}};

    // The limit is inclusive: with 29 seconds left the call is refused, and with 30, set further
    // down, it goes through.
    dev.pinClock(session.expiresAt - 29);
    backend.clearRequestLog();
    try {
        vc::upsertInstallation(dev.client, Payload(payload));
        // Without this line a call that does not throw would skip the catch block and the refusal
        // would go unchecked.
        ADD_FAILURE() << "expected sessionFailure";
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error.kind(), vc::InternalError::Kind::sessionFailure);
    }
    // The session check comes before the network call, so a refusal leaves no request in the
    // backend's log and no recorded event.
    EXPECT_EQ(requestsTo("/rest/v1/rpc/handle_device_installations_upsertion"), 0);
    EXPECT_TRUE(recorder.events().empty());

    dev.pinClock(session.expiresAt - 30);
    vctest::LogCapture log;
    vc::upsertInstallation(dev.client, Payload(payload));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/handle_device_installations_upsertion"), 1);
    EXPECT_TRUE(log.hasMessage("calling device_and_installations_handler... params = SupabasePayloadModel(payload: "
                               "UpsertData(installation: Installation(id: inst-1)))"));
    EXPECT_TRUE(log.hasMessage("device_and_installations_handler successful"));

    auto installations = backend.rows("vel_user_core", "installation");
    ASSERT_EQ(installations.size(), 1u);
    auto devices = backend.rows("vel_user_core", "device");
    ASSERT_EQ(devices.size(), 1u);
    // Walks over the fields that were sent, so columns the backend adds to a stored row are
    // ignored.
    for (const auto& [sent, stored] : {std::pair{payload["installation"], installations[0]},
                                       std::pair{payload["device"], devices[0]}}) {
        for (const auto& [key, value] : sent.items()) {
            EXPECT_EQ(stored[key], value) << key;
        }
    }
}

TEST_F(RemoteProceduresTest, UpsertWithoutASessionIsASessionFailure) {
    EXPECT_THROW(vc::upsertInstallation(dev.client, Payload(nlohmann::json{{"installation", nullptr}})), vc::InternalError);
    EXPECT_EQ(requestsTo("/rest/v1/rpc/handle_device_installations_upsertion"), 0);
}

TEST_F(RemoteProceduresTest, AProcedureRefusalIsThrownUnchangedWithoutAnEvent) {
    // Signing in first gets the call past the session check, so the exception comes from the
    // injected 503 and not from a missing session.
    dev.client->auth().signInAnonymously();
    backend.injectFault("POST", "/rest/v1/rpc/handle_device_installations_upsertion", 503, "", 1);
    EXPECT_ANY_THROW(vc::upsertInstallation(dev.client, Payload(nlohmann::json{{"installation", {{"id", "inst-1"}}}})));
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(RemoteProceduresTest, DeleteUserDeletesTheSignedInUser) {
    // The second user signs in through a separate client on the same backend. That leaves the
    // session in dev's client alone and shows that the deletion reaches one user, not all.
    auto keep = identitytest::DevClient(backend).client->auth().signInAnonymously();
    auto session = dev.client->auth().signInAnonymously();
    auto hasUser = [&](const std::string& id) {
        auto users = backend.users();
        return std::any_of(users.begin(), users.end(), [&](const auto& user) { return user["id"] == id; });
    };
    // Makes the later check meaningful: a user who was not listed before would also be absent
    // after the deletion.
    ASSERT_TRUE(hasUser(session.user.id));

    vc::deleteUser(dev.client);

    EXPECT_FALSE(hasUser(session.user.id));
    EXPECT_TRUE(hasUser(keep.user.id));
}

TEST_F(RemoteProceduresTest, DebugSessionStatusFollowsTheTimeLeftOnlineOrOffline) {
    EXPECT_EQ(vc::debug_getSessionStatus(dev.client).kind(), Debug_SessionStatus::Kind::noSession);
    auto session = dev.client->auth().signInAnonymously();
    struct Case {
        std::int64_t secondsLeft;
        Debug_SessionStatus::Kind kind;
    };
    // The same four cases run with the network on and off, because the status has to depend on the
    // time left alone.
    for (bool online : {true, false}) {
        network->setOnline(online);
        for (const auto& c : {Case{3600, Debug_SessionStatus::Kind::hasSession},
                              Case{30, Debug_SessionStatus::Kind::hasSession},
                              Case{10, Debug_SessionStatus::Kind::expiredSession},
                              Case{-5, Debug_SessionStatus::Kind::expiredSession}}) {
            SCOPED_TRACE(std::to_string(c.secondsLeft) + (online ? " online" : " offline"));
            // A negative value puts the clock past the expiry: with -5 it stands at expiresAt + 5.
            // The status is then expired, yet it still carries the session.
            dev.pinClock(session.expiresAt - c.secondsLeft);
            auto status = vc::debug_getSessionStatus(dev.client);
            EXPECT_EQ(status.kind(), c.kind);
            ASSERT_TRUE(status.session());
            EXPECT_EQ(status.session()->accessToken, session.accessToken);
        }
    }
}

}  // namespace
