/*
 * Turns a navigation failure into two texts, chosen by its kind: description() carries the status
 * or detail for diagnosis, while localizedDescription() gives a sentence for the user and leaves
 * the detail out.
 */
#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"

namespace authservices {

// The status reaches the texts only for pageWithoutRedirect, and the detail only for
// unsupportedScheme and loadFailed; other kinds can leave the defaults.
WebAuthenticationNavigationError::WebAuthenticationNavigationError(Kind kind, int status, std::string detail)
    : kind_(kind), status_(status), detail_(std::move(detail)) {}

std::string WebAuthenticationNavigationError::description() const {
    switch (kind_) {
        case Kind::refusedToStart:
            return "WebAuthenticationNavigationError.refusedToStart";
        case Kind::pageWithoutRedirect:
            return "WebAuthenticationNavigationError.pageWithoutRedirect(status: " + std::to_string(status_) + ")";
        case Kind::tooManyRedirects:
            return "WebAuthenticationNavigationError.tooManyRedirects";
        case Kind::unsupportedScheme:
            return "WebAuthenticationNavigationError.unsupportedScheme(" + detail_ + ")";
        case Kind::loadFailed:
            return "WebAuthenticationNavigationError.loadFailed(" + detail_ + ")";
    }
    // Reached only when kind_ holds none of the listed values. Without a default case, compilers
    // can warn when a new kind is not handled here; localizedDescription() needs the same
    // addition.
    return "WebAuthenticationNavigationError";
}

std::string WebAuthenticationNavigationError::localizedDescription() const {
    switch (kind_) {
        case Kind::refusedToStart:
            return "The web authentication session could not be started.";
        case Kind::pageWithoutRedirect:
            return "The sign-in page stopped (HTTP " + std::to_string(status_) + ") before returning to the app.";
        case Kind::tooManyRedirects:
            return "The sign-in page redirected too many times.";
        case Kind::unsupportedScheme:
            return "The sign-in page redirected to an unsupported address.";
        case Kind::loadFailed:
            return "The sign-in page could not be loaded.";
    }
    return description();
}

}  // namespace authservices
