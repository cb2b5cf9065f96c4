/*
 * Carries out explicit sign-in, sign-up and account deletion. signInExplicitly and performSignUp
 * take a session from enforce() before the attempt, so that reportFailedSignIn can put it back if
 * the attempt fails; their success signal goes out last. Deletion runs re-authentication, the
 * backend deletion and a fresh enforcement in that order, and a throw at one step skips the rest.
 * The sign-in handler is guarded by callbacksMutex_ and copied out before use.
 */
#include <exception>
#include <string>
#include <utility>

#include "Foundation/Error.hpp"
#include "VelModels/Strings.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

// Reads the sink from the slot at the moment of the call, and drops the report when the slot is
// empty. The sink receives the localized text under a single key, not the exception itself.
void reportThroughTrackError(const char* eventName, const std::exception_ptr& error) {
    if (auto sink = InjectedValues::trackError().get()) {
        sink(eventName, nlohmann::json{{velmodels::String::error, foundation::describeLocalized(error)}});
    }
}

}  // namespace

void VeloraCloud::reportFailedSignIn(const char* methodName, const std::exception_ptr& error,
                                     const vccore::VCSession& previousSession) {
    // Puts the session from before the attempt back in force; the attempt's
    // failure is what the caller needs to hear about, not this one's.
    try {
        // An empty slot only skips the restore; the log line, the published error and the report
        // below still follow.
        if (auto refresher = sessionRefreshing_.get()) {
            refresher->refresh(previousSession);
        }
    } catch (...) {
    }
    vccommon::VelLogger::logWithClassPrefix(
        "VeloraCloud", methodName, "Explicit Sign In Upserting failed with error: " + foundation::describe(error),
        vccommon::LogLevel::info());
    accountSignInErrors_.send(velmodels::VeloraCloudError::wrapping(error));
    reportThroughTrackError(velmodels::String::coreUserAlias, error);
}

void VeloraCloud::signInExplicitly(Provider provider) {
    // Stays outside the try: when enforcement fails there is no session to restore, so the failure
    // leaves unwrapped and unpublished.
    const vccore::VCSession session = enforce();
    try {
        explicitSignInManaging()->signIn(provider);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        reportFailedSignIn("signInExplicitly(provider:)", error, session);
        // A failed sign-in reaches the trackError sink twice: under coreUserAlias from
        // reportFailedSignIn, then under coreExplicitSignIn here. A failed sign-up sends only the
        // first.
        reportThroughTrackError(velmodels::String::coreExplicitSignIn, error);
        throw velmodels::VeloraCloudError::wrapping(error);
    }
    accountSignIns_.send();
}

void VeloraCloud::performSignUp(Provider provider) {
    const vccore::VCSession session = enforce();
    try {
        explicitSignInManaging()->signUp(provider);
    } catch (...) {
        reportFailedSignIn("performSignUp(provider:)", std::current_exception(), session);
        // Still rethrows the sign-up failure, even if reportFailedSignIn caught another exception
        // meanwhile, because that inner one is finished by now.
        throw;
    }
    accountSignIns_.send();
}

void VeloraCloud::signInExplicitlyWithoutAnonymousAliasUpsert(Provider provider) {
    try {
        explicitSignInManaging()->signIn(provider);
        // Enforced after the sign-in and inside the try, unlike in signInExplicitly, so a failure
        // of enforcement or refresh is also reported and wrapped.
        const vccore::VCSession session = enforce();
        if (auto refresher = sessionRefreshing_.get()) {
            refresher->refresh(session);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        reportThroughTrackError(velmodels::String::coreExplicitSignIn, error);
        throw velmodels::VeloraCloudError::wrapping(error);
    }
}

void VeloraCloud::requestToSignInFlow() const {
    // Works on a copy taken under the lock, which is free again here, so the handler may call
    // setRequestSignInHandler without deadlocking.
    if (auto handler = requestSignInHandler()) {
        handler();
    }
}

VeloraCloud::SignInRequestHandler VeloraCloud::requestSignInHandler() const {
    std::lock_guard lock(callbacksMutex_);
    return requestSignInHandler_;
}

void VeloraCloud::setRequestSignInHandler(SignInRequestHandler handler) {
    std::lock_guard lock(callbacksMutex_);
    requestSignInHandler_ = std::move(handler);
}

combine::AnyPublisher<combine::Void> VeloraCloud::accountSignIns() const {
    return accountSignIns_.eraseToAnyPublisher();
}

combine::AnyPublisher<velmodels::VeloraCloudError> VeloraCloud::accountSignInErrors() const {
    return accountSignInErrors_.eraseToAnyPublisher();
}

combine::AnyPublisher<combine::Void> VeloraCloud::accountDeletions() const {
    return accountDeletions_.eraseToAnyPublisher();
}

void VeloraCloud::handlePreDeletionReauth() {
    const std::optional<std::string> providerText = nativeGetCurrentProvider();
    const std::optional<Provider> provider = providerText ? Provider::fromRawValue(*providerText) : std::nullopt;
    if (!provider) {
        throw InternalError::noProvider();
    }
    signInExplicitlyWithoutAnonymousAliasUpsert(*provider);
}

void VeloraCloud::deleteAccount() {
    // Must come first: if it throws, nothing has been deleted yet.
    handlePreDeletionReauth();
    deleteAccountManaging_.deleteAccount();
    enforce();
    accountDeletions_.send();
}

}  // namespace vc
