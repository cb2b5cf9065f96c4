/*
 * Builds and words the two failures of an anonymous sign-in. The constructor is private, so the
 * two factories decide which error goes with which kind: a null one for noDeviceID, the caller's
 * for signInFailed.
 */
#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"

#include <utility>

namespace vccore {

AnonymousSignInManagingError::AnonymousSignInManagingError(Kind kind, std::exception_ptr error)
    : kind_(kind), error_(std::move(error)) {}

AnonymousSignInManagingError AnonymousSignInManagingError::noDeviceID() {
    return AnonymousSignInManagingError(Kind::noDeviceID, nullptr);
}

AnonymousSignInManagingError AnonymousSignInManagingError::signInFailed(std::exception_ptr error) {
    return AnonymousSignInManagingError(Kind::signInFailed, std::move(error));
}

std::string AnonymousSignInManagingError::description() const {
    if (kind_ == Kind::noDeviceID) {
        return "AnonymousSignInManagingError.noDeviceID";
    }
    return "AnonymousSignInManagingError.signInFailed(" + foundation::describe(error_) + ")";
}

std::string AnonymousSignInManagingError::localizedDescription() const {
    if (kind_ == Kind::noDeviceID) {
        return "No device identifier is available for the anonymous sign-in.";
    }
    // Passes on the underlying error's own localized text, without the wrapper's name that
    // description() puts around it.
    return foundation::describeLocalized(error_);
}

}  // namespace vccore
