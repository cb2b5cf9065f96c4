/*
 * Performs an anonymous sign-in in two stages: a serialized part that checks the store, calls the
 * backend and saves the session, then an announcement made outside the turn. Each outside effect
 * goes through a replaceable function in operations_, whose gaps are filled at construction.
 * Callers share only isSigningIn_ and waitingCallers_, both guarded by mutex_, with idle_ waking
 * the next in line. The slot at the end supplies a manager built with the defaults.
 */
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"

#include <exception>
#include <utility>

#include "Runtime/Task.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloud/identity/VCSessionFromSession.hpp"
#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/DeviceLanguage.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "VeloraCloudCore/VelOSType.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/AnonymousSignInManager";
constexpr char kSignIn[] = "signIn()";

void log(const std::string& message, const vccommon::LogLevel& level) {
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix(kFileTag, kSignIn, message, level);
    }
}

// Rethrows the stored exception because that is how its type can be inspected. Anything other than
// an InternalError counts as not offline, so it is logged as an error.
bool isOffline(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const InternalError& internal) {
        return internal.kind() == InternalError::Kind::noInternetConnection;
    } catch (...) {
        return false;
    }
}

// After this, every member is set, so the sign-in code calls them without checking for empty
// functions or a null centre.
AnonymousSignInManager::Operations withDefaults(AnonymousSignInManager::Operations operations) {
    if (!operations.nativeSignIn) {
        operations.nativeSignIn = [](const foundation::UUID& deviceID, const std::string& platform,
                                     const std::string& deviceLanguage) {
            return signInAnonymously(InjectedValues::supabaseClient().get(), deviceID, platform, deviceLanguage);
        };
    }
    if (!operations.readSessionFromLocalStore) {
        operations.readSessionFromLocalStore = [] { return vccore::SessionRecorder::shared().getValue(3); };
    }
    if (!operations.writeSessionToLocalStore) {
        operations.writeSessionToLocalStore = writeStoredSession;
    }
    if (!operations.getDeviceID) {
        operations.getDeviceID = readDeviceID;
    }
    if (!operations.getOSType) {
        operations.getOSType = [] { return vccore::description(vccore::currentOSType); };
    }
    if (!operations.getDeviceLanguage) {
        operations.getDeviceLanguage = [] { return vccore::getDeviceLanguage(); };
    }
    if (!operations.upsertDevice) {
        operations.upsertDevice = [] {
            if (auto upserter = InjectedValues::deviceUpserting().get()) {
                upserter->upsert();
            }
        };
    }
    if (!operations.notificationCenter) {
        operations.notificationCenter = &foundation::NotificationCenter::defaultCenter();
    }
    return operations;
}

}  // namespace

AnonymousSignInManager::AnonymousSignInManager() : AnonymousSignInManager(Operations{}) {}

AnonymousSignInManager::AnonymousSignInManager(Operations operations)
    : operations_(withDefaults(std::move(operations))) {}

void AnonymousSignInManager::signIn() {
    if (!signInOnce()) {
        return;
    }
    // The task captures its own copy of the function rather than `this`, so it doesn't depend on
    // the manager still existing when it runs.
    runtime::Task::detached([upsertDevice = operations_.upsertDevice] {
        try {
            upsertDevice();
        } catch (...) {
            // The sign-in has succeeded; the upsert runs again on the next app open.
        }
    });
    operations_.notificationCenter->post(NotificationName::didCompleteAnonymousSignIn);
}

std::size_t AnonymousSignInManager::debug_waitingCallers() const {
    std::lock_guard lock(mutex_);
    return waitingCallers_;
}

bool AnonymousSignInManager::signInOnce() {
    {
        std::unique_lock lock(mutex_);
        // A caller that finds no sign-in running raises and lowers the count under one hold of the
        // lock, so it is never seen as waiting. With one caller signing in and two more arriving,
        // the count reads 2, then 1 once the next takes its turn.
        ++waitingCallers_;
        // The predicate covers spurious wakeups and a newcomer that takes the turn before the
        // woken thread does.
        idle_.wait(lock, [this] { return !isSigningIn_; });
        --waitingCallers_;
        isSigningIn_ = true;
    }
    // Ends the turn on every exit, including the throws below; otherwise isSigningIn_ would stay
    // true and later callers would wait forever. Waking one waiter is enough, as only one can
    // proceed and its own Turn wakes the next.
    struct Turn {
        AnonymousSignInManager& manager;
        ~Turn() {
            {
                std::lock_guard lock(manager.mutex_);
                manager.isSigningIn_ = false;
            }
            manager.idle_.notify_one();
        }
    } turn{*this};

    if (operations_.readSessionFromLocalStore()) {
        return false;
    }
    // True asks for an identifier to be created if none exists, so an empty result means that did
    // not yield one either.
    const auto deviceID = operations_.getDeviceID(true);
    if (!deviceID) {
        log("Failure: no deviceID", vccommon::LogLevel::debug());
        throw vccore::AnonymousSignInManagingError::noDeviceID();
    }
    // Declared outside the try so that the store write below stays out of it: an exception from
    // that write reaches the caller as it is, not as signInFailed.
    supabase::Session session;
    try {
        session = operations_.nativeSignIn(*deviceID, operations_.getOSType(), operations_.getDeviceLanguage());
    } catch (...) {
        const auto error = std::current_exception();
        const auto message = "Failure during anonymous sign in: error = " + foundation::describeLocalized(error);
        log(message, isOffline(error) ? vccommon::LogLevel::info() : vccommon::LogLevel::error(error));
        throw vccore::AnonymousSignInManagingError::signInFailed(error);
    }
    // Must happen before `turn` is destroyed, since the next waiter decides by reading the store.
    operations_.writeSessionToLocalStore(makeVCSession(session));
    return true;
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccoreapi::AnonymousSignInManaging>>& anonymousSignInManaging() {
    // Allocated once and never deleted, so the slot stays usable by code that runs during static
    // destruction.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccoreapi::AnonymousSignInManaging>>(
        [] { return std::make_shared<vc::AnonymousSignInManager>(); });
    return slot;
}

}  // namespace InjectedValues
