/*
 * Gives a SetSessionError its texts: the name of its kind, and a sentence ending in the kind's
 * number.
 */
#include "VeloraCloud/identity/SetSessionError.hpp"

namespace vc {

std::string SetSessionError::description() const {
    return kind_ == Kind::refreshTokenInvalid ? "refreshTokenInvalid" : "unknown";
}

std::string SetSessionError::localizedDescription() const {
    // The number is the enumerator's position, 0 for refreshTokenInvalid and 1 for unknown, so
    // reordering Kind changes this text.
    return "The operation couldn’t be completed. (VeloraCloud.CredentialManager.SetSessionError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

}  // namespace vc
