#include "VeloraCloud/identity/ExplicitSignInManager.hpp"

#include <exception>

#include "Foundation/Error.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/CurrentAccessToken.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/OAuthSignIn.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloud/identity/VCSessionFromSession.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/ExplicitSignInManager";

// Replaces just the empty members, so a caller can override one operation and keep the other
// defaults.
ExplicitSignInManager::Operations withDefaults(ExplicitSignInManager::Operations operations) {
    if (!operations.nativeSignIn) {
        operations.nativeSignIn = [](Provider provider) {
            return signInWith(InjectedValues::supabaseClient().get(), provider);
        };
    }
    if (!operations.nativeLink) {
        operations.nativeLink = [](Provider provider) {
            return linkWith(InjectedValues::supabaseClient().get(), provider);
        };
    }
    if (!operations.writeSessionToLocalStore) {
        operations.writeSessionToLocalStore = writeStoredSession;
    }
    if (!operations.getDeviceID) {
        operations.getDeviceID = readDeviceID;
    }
    if (!operations.getUserIsAnonymous) {
        // Any exception from getting or reading the token becomes none, which signUp treats like a
        // user known not to be anonymous: it does not link.
        operations.getUserIsAnonymous = []() -> std::optional<bool> {
            try {
                return vccore::jwtIsAnonymous(currentAccessToken());
            } catch (...) {
                return std::nullopt;
            }
        };
    }
    return operations;
}

vccore::VCSession refresh(const vccore::VCSession& session) {
    return InjectedValues::sessionRefreshing().get()->refresh(session);
}

void upsertDevice() {
    // With a null upserter in the slot the step is skipped silently and the sign-in or link goes
    // on.
    if (auto upserter = InjectedValues::deviceUpserting().get()) upserter->upsert();
}

bool isAlreadyLinked(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const InternalError& internal) {
        return internal.kind() == InternalError::Kind::alreadylinkedFailure;
    } catch (...) {
        return false;
    }
}

}  // namespace

ExplicitSignInManager::ExplicitSignInManager() : ExplicitSignInManager(Operations{}) {}

ExplicitSignInManager::ExplicitSignInManager(Operations operations) : operations_(withDefaults(std::move(operations))) {}

void ExplicitSignInManager::signIn(Provider provider) {
    const auto signedIn = operations_.nativeSignIn(provider);
    const auto firstRefresh = refresh(makeVCSession(signedIn));
    // Read before the upsert so that a device identifier exists for it.
    operations_.getDeviceID(true);
    upsertDevice();
    // Starts from the first refresh's result, not from the provider's session, so the stored
    // session is one obtained after the device upsert.
    const auto secondRefresh = refresh(firstRefresh);
    operations_.writeSessionToLocalStore(secondRefresh);
}

void ExplicitSignInManager::signUp(Provider provider) {
    // Compares an optional with true: both false and none are unequal to it, so only a user known
    // to be anonymous goes on.
    if (operations_.getUserIsAnonymous() != true) return;
    try {
        attemptNativeLink(provider);
    } catch (...) {
        const auto error = std::current_exception();
        // The backend cannot tell which provider was asked for; the caller can.
        if (isAlreadyLinked(error)) throw InternalError::alreadylinkedFailure(provider);
        InjectedValues::logger().get()->logWithClassPrefix(kFileTag, "signUp(provider:)",
                                                           "Error: " + foundation::describeLocalized(error),
                                                           vccommon::VelLogger::Level::error(error));
        // The nested handling in isAlreadyLinked has ended by now, so this rethrows the failure
        // caught here, with its type intact.
        throw;
    }
}

void ExplicitSignInManager::attemptNativeLink(Provider provider) {
    if (!beginLink()) {
        InjectedValues::logger().get()->logWithClassPrefix(kFileTag, "attemptNativeLink(provider:)",
                                                           "Link already in progress \u2014 ignoring duplicate attempt",
                                                           vccommon::VelLogger::Level::info());
        return;
    }
    try {
        const auto linked = operations_.nativeLink(provider);
        const auto refreshed = refresh(makeVCSession(linked));
        operations_.writeSessionToLocalStore(refreshed);
    } catch (...) {
        endLink();
        throw;
    }
    // The session is already stored, so a failed upsert must not make signUp throw. The guard is
    // still held here; a second link attempt during the upsert is ignored as well.
    try {
        upsertDevice();
    } catch (...) {
        // The identity is linked and stored; the next upsert catches up on the device rows.
    }
    endLink();
}

// Test and set happen under one lock, so two threads cannot both claim the link. The flag, not the
// mutex, covers the long network work, which lets a second caller return at once instead of
// waiting.
bool ExplicitSignInManager::beginLink() {
    std::lock_guard lock(linkMutex_);
    if (isLinkingInProgress_) return false;
    isLinkingInProgress_ = true;
    return true;
}

void ExplicitSignInManager::endLink() {
    std::lock_guard lock(linkMutex_);
    isLinkingInProgress_ = false;
}

}  // namespace vc
