#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../facade/FacadeTestSupport.hpp"
#include "support/ManualMainQueue.hpp"
#include "Foundation/Bundle.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Runtime/MainQueue.hpp"
#include "Supabase/Base64URL.hpp"
#include "Supabase/Session.hpp"
#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloud/records/LocalStores.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"

namespace debugtest {

// A token the way the backend shapes one: signed header, claims, signature.
// Nothing here checks the signature, so any text serves.
inline std::string makeJWT(const nlohmann::json& claims) {
    return supabase::base64url::encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           supabase::base64url::encode(claims.dump()) + ".c2lnbmF0dXJlLW9mLXRoZS10ZXN0";
}

inline const foundation::UUID kDeviceID = *foundation::UUID::parse("D0D0D0D0-1111-4222-8333-444444444444");
inline const foundation::UUID kInstallationID = *foundation::UUID::parse("1A1A1A1A-5555-4666-8777-888888888888");
inline const foundation::UUID kAttributionID = *foundation::UUID::parse("A7A7A7A7-9999-4AAA-8BBB-CCCCCCCCCCCC");

// The facade's fixture (file roots in a temp folder, offline, no upserts)
// with failure reports recorded, a module logger that tells no host, the
// app's bundle facts set, and the installation identifier's store reopened
// under this test's roots.
class DebugFixture : public facadetest::FacadeFixture {
protected:
    DebugFixture() {
        InjectedValues::trackError().set(errors.sink());
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        vc::InstallationID::resetStoreForTesting();
        foundation::Bundle::main().setIdentifier("co.velora.debug-test");
        foundation::Bundle::main().setBuildVersion("417");
    }
    ~DebugFixture() override {
        foundation::Bundle::main().reset();
        InjectedValues::logger().resetForTesting();
        vc::InstallationID::resetStoreForTesting();
    }

    static void storeDeviceID(const foundation::UUID& id) {
        foundation::UserDefaults(vccore::Constants::appGroup())
            .set(id.uuidString(), vccore::DeviceIDRecorder::storeKey);
    }
    static void storeInstallationID(const foundation::UUID& id) {
        vellocalstorage::VelLocalStorage(vccore::Constants::velLocalStorageKey(),
                                         vccore::Constants::velLocalStorageIV(), {"installationID"})
            .set(id.uuidString(), "installationID");
    }

    // Stores a value where the collections keep it, without the update
    // signal some of their setters send: the default upserter, which the
    // facade's fixture cannot keep from being built, would start a device
    // upsert on it in the background.
    static void storeQuietly(vellocalstorage::VelLocalStorage& (*storage)(), const char* key,
                             const std::string& value) {
        storage().set(value, key);
    }

    static supabase::Session session(const nlohmann::json& claims,
                                     const std::string& userId = "5e55e55e-0000-4000-8000-000000000001",
                                     std::optional<std::string> email = "dev@velora.test", bool anonymous = false) {
        supabase::Session s;
        s.accessToken = makeJWT(claims);
        s.refreshToken = "r3fr3sh-0f-the-test";
        s.user.id = userId;
        s.user.email = std::move(email);
        s.user.isAnonymous = anonymous;
        return s;
    }

    identitytest::EventRecorder errors;
};

}  // namespace debugtest

