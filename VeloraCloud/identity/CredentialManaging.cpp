/*
 * Builds the error's two texts, the bare case name and a Cocoa-style sentence that carries the
 * case's number.
 */
#include "VeloraCloud/identity/CredentialManaging.hpp"

namespace vc {

std::string CredentialManagingError::description() const {
    return kind_ == Kind::noSession ? "noSession" : "sessionLost";
}

std::string CredentialManagingError::localizedDescription() const {
    // The number is the enumerator's position, 0 for noSession and 1 for sessionLost, so
    // reordering Kind changes this text.
    return "The operation couldn\u2019t be completed. (VeloraCloud.CredentialManagingError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

}  // namespace vc
