/*
 * Turns an internal error into a short diagnostic text or a user-facing message, and compares
 * errors by kind and provider.
 */
#include "VeloraCloud/common/InternalError.hpp"

namespace vc {

namespace {
// Without a default case, compilers can warn when a new kind is not handled. The returned literals
// need no freeing.
const char* caseName(InternalError::Kind kind) {
    switch (kind) {
        case InternalError::Kind::alreadylinkedFailure: return "alreadylinkedFailure";
        case InternalError::Kind::noClient: return "noClient";
        case InternalError::Kind::sessionFailure: return "sessionFailure";
        case InternalError::Kind::noCurrentUser: return "noCurrentUser";
        case InternalError::Kind::noInternetConnection: return "noInternetConnection";
        case InternalError::Kind::expectedExplicitUser: return "expectedExplicitUser";
        case InternalError::Kind::noProvider: return "noProvider";
        case InternalError::Kind::noAnonymousUserId: return "noAnonymousUserId";
        case InternalError::Kind::noExistingSession: return "noExistingSession";
    }
    // Reached only for a value that matches no case.
    return "unknown";
}
}  // namespace

// Any kind can carry a provider: with raw value "email", noProvider becomes "noProvider(email)".
std::string InternalError::description() const {
    std::string text = caseName(kind_);
    if (provider_) {
        text += "(";
        text += provider_->rawValue();
        text += ")";
    }
    return text;
}

// Uses the enumerator's number, so reordering Kind changes the message; value 3 gives "error 3.".
// The provider is left out.
std::string InternalError::localizedDescription() const {
    return "The operation couldn\u2019t be completed. (VeloraCloud.VeloraCloud.InternalError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

bool operator==(const InternalError& lhs, const InternalError& rhs) {
    return lhs.kind_ == rhs.kind_ && lhs.provider_ == rhs.provider_;
}

}  // namespace vc
