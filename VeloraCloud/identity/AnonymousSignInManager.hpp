#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UUID.hpp"
#include "Supabase/Session.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloudCore/VCSession.hpp"
#include "VeloraCloudCoreAPI/AnonymousSignInManaging.hpp"

namespace vc {

// Signs the installation in anonymously, with the device's identifier,
// platform and language, when the session store holds no session; stores the
// new session, starts the device upsert and posts didCompleteAnonymousSignIn.
//
// Sign-ins run one at a time: a caller that arrives while another signs in
// waits for it, then finds the session it stored and returns without signing
// in again, so the device never gets two anonymous accounts. No lock is held
// while it calls out; the notification is posted after the next caller may
// proceed, so an observer may call signIn() again.
class AnonymousSignInManager : public vccoreapi::AnonymousSignInManaging {
public:
    using NativeSignIn = std::function<supabase::Session(const foundation::UUID& deviceID, const std::string& platform,
                                                         const std::string& deviceLanguage)>;
    using ReadSession = std::function<std::optional<vccore::VCSession>()>;
    using WriteSession = std::function<void(const vccore::VCSession&)>;
    using GetDeviceID = std::function<std::optional<foundation::UUID>(bool createIfMissing)>;
    using GetText = std::function<std::string()>;
    using UpsertDevice = std::function<void()>;

    // An empty member takes its default.
    struct Operations {
        // Default: signInAnonymously on the client in the supabaseClient slot, read at each call.
        NativeSignIn nativeSignIn{};
        // Default: the session store, read with 3 retries.
        ReadSession readSessionFromLocalStore{};
        // Default: the session store's write.
        WriteSession writeSessionToLocalStore{};
        // Default: the device-identifier store, read with 3 retries.
        GetDeviceID getDeviceID{};
        // Default: the description of this platform's VelOSType.
        GetText getOSType{};
        // Default: the device's language.
        GetText getDeviceLanguage{};
        // Runs in a task of its own after a sign-in; its failure is dropped.
        // Default: upsert() of the deviceUpserting slot, when it holds an upserter.
        UpsertDevice upsertDevice{};
        // Default: the default notification centre. Must outlive the manager.
        foundation::NotificationCenter* notificationCenter = nullptr;
    };

    AnonymousSignInManager();
    explicit AnonymousSignInManager(Operations operations);

    // Returns at once when a session is stored (whatever its expiry).
    // Throws AnonymousSignInManagingError::noDeviceID without a device
    // identifier, and AnonymousSignInManagingError::signInFailed carrying the
    // backend's failure (the store is then unchanged).
    void signIn() override;

    // How many callers wait for a running sign-in to end.
    std::size_t debug_waitingCallers() const;

private:
    // Whether this call signed in (and so must announce it).
    bool signInOnce();

    Operations operations_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool isSigningIn_ = false;
    std::size_t waitingCallers_ = 0;
};

}  // namespace vc

namespace InjectedValues {

// The process's anonymous sign-in manager; its default, an
// AnonymousSignInManager with the default operations, is built once, on first use.
velinjected::Slot<std::shared_ptr<vccoreapi::AnonymousSignInManaging>>& anonymousSignInManaging();

}  // namespace InjectedValues
