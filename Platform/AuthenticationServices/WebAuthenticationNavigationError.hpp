#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace authservices {

// Why a web authentication session ended without reaching its callback URL
// (other than the user cancelling, which is WebAuthenticationSessionError 1).
class WebAuthenticationNavigationError : public foundation::Error {
public:
    enum class Kind {
        refusedToStart,      // start() declined (already started, bad URL or scheme, no anchor)
        pageWithoutRedirect, // a page answered without redirecting; `status()` holds its HTTP status
        tooManyRedirects,
        unsupportedScheme,   // a redirect to a scheme that is neither http(s) nor the callback scheme
        loadFailed,          // the page could not be loaded; `detail()` says why
    };

    WebAuthenticationNavigationError(Kind kind, int status = 0, std::string detail = {});

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    const std::string& detail() const { return detail_; }

    std::string description() const override;
    std::string localizedDescription() const override;

private:
    Kind kind_;
    int status_;
    std::string detail_;
};

}  // namespace authservices
