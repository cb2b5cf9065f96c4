/*
 * Tells a user or task giving up apart from a real failure. The pointer overload rethrows its
 * error to recover the dynamic type, and the reference overload unwraps VeloraCloudErrors
 * recursively before testing the innermost error.
 */
#include "Foundation/Error.hpp"
#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Runtime/CancellationError.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"

namespace vc {

bool VeloraCloud::isUserCancellation(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so null counts as no cancellation.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return isUserCancellation(thrown);
    } catch (...) {
        return false;
    }
}

bool VeloraCloud::isUserCancellation(const std::exception& error) {
    // Each wrapper costs one pass: a CancellationError wrapped twice is unwrapped twice and yields
    // true, while a VeloraCloudError of another kind yields false at once.
    if (const auto* wrapper = dynamic_cast<const velmodels::VeloraCloudError*>(&error)) {
        return wrapper->kind() == velmodels::VeloraCloudError::Kind::wrapped &&
               isUserCancellation(wrapper->wrappedError());
    }
    if (const auto* web = dynamic_cast<const WebAuthenticatorAuthError*>(&error)) {
        return web->kind() == WebAuthenticatorAuthError::Kind::cancelled;
    }
    if (const auto* session = dynamic_cast<const authservices::WebAuthenticationSessionError*>(&error)) {
        return session->code() == authservices::WebAuthenticationSessionError::canceledLogin;
    }
    return dynamic_cast<const runtime::CancellationError*>(&error) != nullptr;
}

}  // namespace vc
