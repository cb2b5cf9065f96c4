#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "Foundation/NotificationCenter.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloudCoreAPI/SignOutLocalDeviceManaging.hpp"

namespace vc::String {

// A key offered to the host for the profile image's URL.
inline constexpr char profileImageURLKey[] = "profileImageURLKey";

}  // namespace vc::String

namespace vc {

// Signs the device out without a call to the backend and gives it a fresh
// anonymous identity: clears the stored session, posts didSignOutLocalDevice,
// signs in anonymously through the anonymousSignInManaging slot, resets the
// picked language code and posts didCompleteSignOutLocalDevice. The local
// database, value collections and identifiers stay as they are.
//
// Both notifications are posted on the main thread, in this order.
// didSignOutLocalDevice has been delivered before the anonymous sign-in
// starts (so before its didCompleteAnonymousSignIn and its new session); a
// main thread that waits in the session enforcer meanwhile delivers it from
// there, and an observer that itself waits in the enforcer lets the sign-out
// go on. didCompleteSignOutLocalDevice is queued without waiting.
class SignOutLocalDeviceManager : public vccoreapi::SignOutLocalDeviceManaging {
public:
    // An empty member takes its default.
    struct Operations {
        // Default: the session store's write of no session.
        std::function<void()> clearSessionRecord{};
        // Default: vccommon::resetCurrentLanguageCode.
        std::function<void()> resetCurrentLanguageCode{};
        // Default: the default notification centre. Must outlive the
        // notifications this manager queues.
        foundation::NotificationCenter* notificationCenter = nullptr;
    };

    SignOutLocalDeviceManager();
    explicit SignOutLocalDeviceManager(Operations operations);

    // Returns at once, without an error, while another sign-out runs. Throws
    // the anonymous sign-in's failure unchanged; the stored session then stays
    // cleared and didCompleteSignOutLocalDevice is not posted.
    void signOutLocalDevice() override;

    bool isSignoutInProgress() const { return isSignoutInProgress_.load(); }

private:
    void postOnMainQueue(const char* name) const;

    Operations operations_;
    std::atomic<bool> isSignoutInProgress_{false};
};

}  // namespace vc

namespace InjectedValues {

// The process's local sign-out manager; its default, a
// SignOutLocalDeviceManager with the default operations, is built once, on first use.
velinjected::Slot<std::shared_ptr<vccoreapi::SignOutLocalDeviceManaging>>& signOutLocalDeviceManaging();

}  // namespace InjectedValues
