#pragma once

#include <optional>
#include <string>

#include "Foundation/Error.hpp"

namespace vc {

// Why a web authentication (identity linking page) did not deliver its callback.
class WebAuthenticatorAuthError : public foundation::Error {
public:
    enum class Kind {
        unexpectedCallback,  // redirected to a URL other than the expected callback; carries it
        invalidCallbackURL,  // the expected callback URL has no scheme; carries it
        cancelled,           // the user closed the page, or it ended with neither URL nor error
        failedToStart,       // the system refused to start the session
    };

    static WebAuthenticatorAuthError unexpectedCallback(std::string url) {
        return WebAuthenticatorAuthError(Kind::unexpectedCallback, std::move(url));
    }
    static WebAuthenticatorAuthError invalidCallbackURL(std::string url) {
        return WebAuthenticatorAuthError(Kind::invalidCallbackURL, std::move(url));
    }
    static WebAuthenticatorAuthError cancelled() { return WebAuthenticatorAuthError(Kind::cancelled); }
    static WebAuthenticatorAuthError failedToStart() { return WebAuthenticatorAuthError(Kind::failedToStart); }

    Kind kind() const { return kind_; }
    // The carried URL, in full; none for the cases without one.
    const std::optional<std::string>& url() const { return url_; }

    // The case name; a carried URL is shown without its query and fragment,
    // because a callback URL can hold an authorization code.
    std::string description() const override;
    std::string localizedDescription() const override;

    friend bool operator==(const WebAuthenticatorAuthError& a, const WebAuthenticatorAuthError& b) {
        return a.kind_ == b.kind_ && a.url_ == b.url_;
    }

private:
    explicit WebAuthenticatorAuthError(Kind kind, std::optional<std::string> url = std::nullopt)
        : kind_(kind), url_(std::move(url)) {}

    Kind kind_;
    std::optional<std::string> url_;
};

}  // namespace vc
