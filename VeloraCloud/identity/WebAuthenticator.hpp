#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AuthenticationServices/WebAuthenticationPresentationContextProviding.hpp"
#include "AuthenticationServices/WebAuthenticationSession.hpp"
#include "VelInjected/Slot.hpp"

namespace vc {

// Runs one web authentication in the system's web authentication session and
// returns the callback URL the page redirected to. One authentication at a
// time: a start while another runs fails at once with failedToStart.
class WebAuthenticator {
public:
    using Completion = authservices::WebAuthenticationSession::CompletionHandler;
    // Opens `url` in a web authentication session that completes on
    // `callbackScheme`, handing the outcome to `completion`; false when the
    // system refuses to start it. `completion` may run on any thread, and
    // more than once: only its first call counts.
    using SessionStarter =
        std::function<bool(const std::string& url, const std::string& callbackScheme, Completion completion)>;

    // Blocks until the page has redirected to `expectedCallback`'s scheme and
    // returns the URL it reached. Throws WebAuthenticatorAuthError:
    // invalidCallbackURL when `expectedCallback` has no scheme (nothing is
    // opened), failedToStart (also while another authentication runs), cancelled (the user closed the page, or it ended
    // with neither URL nor error), unexpectedCallback when the URL reached has
    // another scheme, host or path (a trailing "/" aside) than
    // `expectedCallback`. Any other error of the session is thrown as it came.
    static std::string authenticate(const std::string& url, const std::string& expectedCallback);

    // What the page is presented over. The host's windows are not known to
    // this platform, so every session is anchored to a window of its own.
    class PresentationAnchor final : public authservices::WebAuthenticationPresentationContextProviding {
    public:
        std::shared_ptr<authservices::PresentationAnchor> presentationAnchor(
            const authservices::WebAuthenticationSession& session) override;
    };

    // The starter used unless the slot holds another: a non-ephemeral system
    // session anchored by the shared PresentationAnchor, kept alive until it
    // completes.
    static SessionStarter systemSessionStarter();
};

}  // namespace vc

namespace InjectedValues {

// How web authentications open their page; defaults to the system session.
velinjected::Slot<vc::WebAuthenticator::SessionStarter>& webAuthenticationSessionStarter();

}  // namespace InjectedValues
