// A host's whole start-up, driven through the facade only, against the local
// backend: each case is a fresh process, so the shared instance, the stores
// and the slots start as they do in a newly installed app.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Date.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/NetworkObserver.hpp"
#include "support/DevBackend.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace std::chrono_literals;

// Polls `ready` until it holds or `limit` passes; for work the facade starts
// in the background and does not let the host wait for.
template <typename Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool requested(const nlohmann::json& log, const std::string& method, const std::string& pathPart) {
    for (const auto& entry : log) {
        if (entry.value("method", "") == method && entry.value("path", "").find(pathPart) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool upsertAnswered(const nlohmann::json& log) {
    for (const auto& entry : log) {
        if (entry.value("path", "") == "/rest/v1/rpc/handle_device_installations_upsertion" &&
            entry.value("status", 0) == 204) {
            return true;
        }
    }
    return false;
}

// The log's requests to the auth endpoints, in order, as "METHOD path status".
std::vector<std::string> authRequests(const nlohmann::json& log) {
    std::vector<std::string> requests;
    for (const auto& entry : log) {
        const auto path = entry.value("path", "");
        if (path.rfind("/auth/v1/", 0) == 0) {
            requests.push_back(entry.value("method", "") + " " + path + " " + std::to_string(entry.value("status", 0)));
        }
    }
    return requests;
}

// Every token the backend issues expires within the minute, inside the
// leeway in which the framework refreshes a token before handing it out.
vctest::DevBackend::Options shortLivedTokens() {
    vctest::DevBackend::Options options;
    options.accessTokenLifetime = 50;
    return options;
}

class FacadeEndToEndTest : public ::testing::Test {
protected:
    FacadeEndToEndTest() {
        // The backend key comes from the settings, as it does for a host.
        ::setenv("VELORA_SUPABASE_KEY", backend.anonKey().c_str(), 1);
    }

    void setUp() {
        auto& cloud = vc::VeloraCloud::shared();
        cloud.setup(
            backend.url(), std::nullopt, std::nullopt,
            [events = events](const std::string& name, const vccommon::EventParameters&) {
                std::lock_guard lock(events->mutex);
                events->names.push_back(name);
            },
            [](const std::exception_ptr&) {}, false, [] { return std::optional<std::string>(); }, false, nullptr);
    }

    std::optional<nlohmann::json> backendUser(const std::string& id) {
        for (const auto& user : backend.users()) {
            if (user.value("id", "") == id) {
                return user;
            }
        }
        return std::nullopt;
    }

    // The shared instance keeps the host's tracker for the rest of the
    // process, and work it started in the background (the device upsert of
    // the last sign-in) may still report a failure after the case has ended:
    // what the tracker writes to outlives the fixture.
    struct TrackedEvents {
        std::mutex mutex;
        std::vector<std::string> names;
    };

    vctest::ScopedFileRoots roots;
    vctest::DevBackend backend{shortLivedTokens()};
    std::shared_ptr<TrackedEvents> events = std::make_shared<TrackedEvents>();
};

TEST_F(FacadeEndToEndTest, FreshInstallSignsInUpsertsItsDeviceRefreshesAndRecoversFromRevocation) {
    auto& cloud = vc::VeloraCloud::shared();
    // A slow upsert: the device's rows reach the backend well after app open.
    backend.injectFault(vctest::DevBackend::Fault::delay("POST", "/rest/v1/rpc/handle_device_installations_upsertion",
                                                         300, 1));
    setUp();
    ASSERT_TRUE(cloud.isSetup());

    cloud.didOpenApp();

    // An anonymous user that carries this device's metadata.
    const auto firstUser = cloud.getUserId();
    ASSERT_TRUE(firstUser);
    EXPECT_EQ(cloud.getIsAnonymousFromJWT(), true);
    const auto user = backendUser(*firstUser);
    ASSERT_TRUE(user);
    const auto deviceID = vccore::DeviceIDRecorder::shared().debug_getExisting();
    ASSERT_TRUE(deviceID);
    const auto metadata = user->value("user_metadata", nlohmann::json::object());
    EXPECT_EQ(metadata.value("device_id", ""), deviceID->lowercasedString());
    EXPECT_EQ(metadata.value("platform", ""), "linux");
    EXPECT_FALSE(metadata.value("device_language", "").empty());

    // The upsert that app open started in the background lands at the
    // backend: its tables exist only once it has been answered.
    ASSERT_TRUE(eventually([&] { return upsertAnswered(backend.requestLog()); })) << backend.requestLog().dump();
    const auto devices = backend.rows("vel_user_core", "device");
    ASSERT_EQ(devices.size(), 1u) << devices.dump();
    EXPECT_EQ(devices[0].value("user_id", ""), *firstUser);
    EXPECT_EQ(backend.rows("vel_user_core", "installation").size(), 1u);

    // The stored token expires within the minute: it is refreshed before use.
    backend.clearRequestLog();
    const std::string token = cloud.getAccessToken();
    EXPECT_TRUE(requested(backend.requestLog(), "POST", "/auth/v1/token"));
    EXPECT_EQ(vccore::jwtUserId(token), firstUser);
    const auto expiresAt = vccore::expiresAt(token);
    ASSERT_TRUE(expiresAt);
    EXPECT_GT(expiresAt->secondsSince(foundation::Date::now()), 0.0);

    // The server ends the session. The next enforcement finds the refresh
    // refused and the client drops the session, so that call has no session
    // to give; the one after restores the stored session, which the backend
    // no longer knows, signs the device out locally and gives it a new
    // anonymous user. The next enforcement may be the host's call or a device
    // upsert that a value stored at setup started in the background: either
    // way the host waits through at most one failed call, and never gets the
    // revoked session back.
    backend.clearRequestLog();
    backend.revokeSessions(*firstUser);
    std::optional<std::string> afterRevocation;
    int failedCalls = 0;
    while (!afterRevocation && failedCalls < 2) {
        try {
            afterRevocation = cloud.getAccessToken();
        } catch (const vc::InternalError& error) {
            EXPECT_EQ(error.kind(), vc::InternalError::Kind::sessionFailure);
            ++failedCalls;
        }
    }
    ASSERT_TRUE(afterRevocation) << "no session after two calls: " << backend.requestLog().dump();
    // A refresh may still succeed just before the revocation lands.
    const auto requests = authRequests(backend.requestLog());
    const auto refused = std::find(requests.begin(), requests.end(), "POST /auth/v1/token 400");
    ASSERT_GE(requests.end() - refused, 3) << testing::PrintToString(requests);
    EXPECT_EQ(std::vector<std::string>(refused, refused + 3),
              (std::vector<std::string>{"POST /auth/v1/token 400", "GET /auth/v1/user 403", "POST /auth/v1/signup 200"}))
        << "the refresh is refused, then the restored session, before a new user signs up";
    const auto secondUser = vccore::jwtUserId(*afterRevocation);
    ASSERT_TRUE(secondUser);
    EXPECT_NE(*secondUser, *firstUser);
    EXPECT_EQ(cloud.getIsAnonymousFromJWT(), true);
    EXPECT_EQ(cloud.getUserId(), secondUser);
}

}  // namespace
