#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AuthenticationServices/PageLoader.hpp"
#include "AuthenticationServices/WebAuthenticationPresentationContextProviding.hpp"

namespace authservices {

// One web sign-in: opens `url` and completes with the first URL the page
// redirects to whose scheme is the callback scheme.
//
// There is no browser here: the page is "shown" by following its HTTP
// redirects with a PageLoader (libcurl by default), which is what a provider
// flow that needs no user input does. A page that answers without redirecting
// ends the session with WebAuthenticationNavigationError.
//
// The completion handler runs exactly once per started session, on the
// session's own thread (or on the thread that calls cancel()), with either a
// callback URL or an error: WebAuthenticationSessionError code 1 when
// cancelled, WebAuthenticationNavigationError or the loader's error otherwise.
// A session whose start() refused never calls it.
class WebAuthenticationSession {
public:
    using CompletionHandler = std::function<void(std::optional<std::string> callbackURL, std::exception_ptr error)>;

    WebAuthenticationSession(std::string url, std::optional<std::string> callbackURLScheme,
                             CompletionHandler completionHandler, std::shared_ptr<PageLoader> pageLoader = nullptr);
    // Stops a navigation in flight without calling the completion handler.
    ~WebAuthenticationSession();
    WebAuthenticationSession(const WebAuthenticationSession&) = delete;
    WebAuthenticationSession& operator=(const WebAuthenticationSession&) = delete;

    const std::string& url() const { return url_; }
    const std::optional<std::string>& callbackURLScheme() const { return callbackURLScheme_; }

    void setPresentationContextProvider(std::shared_ptr<WebAuthenticationPresentationContextProviding> provider);
    std::shared_ptr<WebAuthenticationPresentationContextProviding> presentationContextProvider() const;

    // Kept for callers that set it; no browser state (cookies) exists to share.
    bool prefersEphemeralWebBrowserSession() const { return prefersEphemeral_; }
    void setPrefersEphemeralWebBrowserSession(bool value) { prefersEphemeral_ = value; }

    // Whether start() would accept: not yet started or cancelled, an http(s)
    // URL, a well-formed callback scheme when one is given.
    bool canStart() const;
    // Begins the navigation and returns at once; false when it refuses (see
    // canStart(), or a presentation provider that answers no anchor).
    bool start();
    // Ends the session; a started one completes with the cancelled error now.
    void cancel();

private:
    struct State;

    std::string url_;
    std::optional<std::string> callbackURLScheme_;
    std::shared_ptr<PageLoader> pageLoader_;
    std::shared_ptr<WebAuthenticationPresentationContextProviding> provider_;
    bool prefersEphemeral_ = false;
    std::shared_ptr<State> state_;
};

}  // namespace authservices
