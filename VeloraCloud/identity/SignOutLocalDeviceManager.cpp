/*
 * Signs the device out locally and at once signs it in anonymously again. The order is fixed:
 * clear the stored session, announce the sign-out on the main thread, sign in, reset the language
 * code, then queue the completion notice. An atomic flag lets one sign-out run at a time per
 * manager.
 */
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

#include "Runtime/MainQueue.hpp"
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"
#include "VeloraCloud/identity/MainThreadHandOff.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloudCommon/CurrentLanguageCode.hpp"
#include "VeloraCloudCoreAPI/NotificationNames.hpp"

namespace vc {

namespace {

// Fills just the operations left empty, so a caller may replace one and keep the defaults for the
// others.
SignOutLocalDeviceManager::Operations withDefaults(SignOutLocalDeviceManager::Operations operations) {
    if (!operations.clearSessionRecord) {
        operations.clearSessionRecord = clearStoredSession;
    }
    if (!operations.resetCurrentLanguageCode) {
        operations.resetCurrentLanguageCode = [] { vccommon::resetCurrentLanguageCode(); };
    }
    if (!operations.notificationCenter) {
        operations.notificationCenter = &foundation::NotificationCenter::defaultCenter();
    }
    return operations;
}

}  // namespace

SignOutLocalDeviceManager::SignOutLocalDeviceManager() : SignOutLocalDeviceManager(Operations{}) {}

SignOutLocalDeviceManager::SignOutLocalDeviceManager(Operations operations)
    : operations_(withDefaults(std::move(operations))) {}

// Captures the pointers, not the text or the center: both must live until the main queue runs the
// work, which can be after the caller has returned. The name constants have static storage.
void SignOutLocalDeviceManager::postOnMainQueue(const char* name) const {
    runtime::MainQueue::shared().async(
        [center = operations_.notificationCenter, name] { center->post(name); });
}

void SignOutLocalDeviceManager::signOutLocalDevice() {
    // Test and set are one atomic step, so of two overlapping calls one proceeds. The other
    // returns at once, without waiting for the new session.
    if (isSignoutInProgress_.exchange(true)) {
        return;
    }
    // Clears the flag on every way out, exceptions included; otherwise a failed sign-in would
    // block all later sign-outs.
    struct Finished {
        std::atomic<bool>& flag;
        ~Finished() { flag.store(false); }
    } finished{isSignoutInProgress_};

    operations_.clearSessionRecord();
    // Delivered before the sign-in starts, so the host hears of the sign-out
    // before the new session is stored and announced.
    MainThreadHandOff::shared().runOnMainThread(
        [center = operations_.notificationCenter] { center->post(vccoreapi::NotificationName::didSignOutLocalDevice); });

    auto signInManager = InjectedValues::anonymousSignInManaging().get();
    if (!signInManager) {
        throw std::logic_error("the anonymousSignInManaging slot holds no manager");
    }
    // If this throws, the old record is already gone, and neither the language reset nor the
    // completion notice happens.
    signInManager->signIn();

    operations_.resetCurrentLanguageCode();
    postOnMainQueue(NotificationName::didCompleteSignOutLocalDevice);
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccoreapi::SignOutLocalDeviceManaging>>& signOutLocalDeviceManaging() {
    // Never destroyed, so the returned reference stays valid until the process ends.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccoreapi::SignOutLocalDeviceManaging>>(
        [] { return std::make_shared<vc::SignOutLocalDeviceManager>(); });
    return slot;
}

}  // namespace InjectedValues
