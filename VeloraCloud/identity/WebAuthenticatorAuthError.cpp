/*
 * Builds the two texts of an authentication error from its kind and the URL it may carry: a short
 * one with the case name and trimmed URL, and a general sentence that identifies the kind by
 * number and leaves the URL out.
 */
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"

namespace vc {

namespace {
const char* caseName(WebAuthenticatorAuthError::Kind kind) {
    switch (kind) {
        case WebAuthenticatorAuthError::Kind::unexpectedCallback: return "unexpectedCallback";
        case WebAuthenticatorAuthError::Kind::invalidCallbackURL: return "invalidCallbackURL";
        case WebAuthenticatorAuthError::Kind::cancelled: return "cancelled";
        case WebAuthenticatorAuthError::Kind::failedToStart: return "failedToStart";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

std::string withoutQueryOrFragment(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}
}  // namespace

std::string WebAuthenticatorAuthError::description() const {
    std::string text = caseName(kind_);
    if (url_) {
        text += "(" + withoutQueryOrFragment(*url_) + ")";
    }
    return text;
}

std::string WebAuthenticatorAuthError::localizedDescription() const {
    // The number is the enumerator's position, so reordering Kind changes this text; cancelled
    // gives "error 2.".
    return "The operation couldn\u2019t be completed. (VeloraCloud.WebAuthenticatorAuthError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

}  // namespace vc
