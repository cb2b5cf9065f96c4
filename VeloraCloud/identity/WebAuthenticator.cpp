#include "VeloraCloud/identity/WebAuthenticator.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Foundation/URL.hpp"
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"

namespace vc {

namespace {

// The session between its start and its completion; it has room for one.
struct InFlightSession {
    std::mutex mutex;
    std::shared_ptr<authservices::WebAuthenticationSession> session;

    void hold(std::shared_ptr<authservices::WebAuthenticationSession> value) {
        std::lock_guard lock(mutex);
        session = std::move(value);
    }
    // Returned rather than destroyed here, so the caller lets it go outside the lock.
    std::shared_ptr<authservices::WebAuthenticationSession> release() {
        std::lock_guard lock(mutex);
        return std::move(session);
    }
};

// Set from the start of an authentication until its caller resumes. The
// session holder has room for one session, and a second start would drop the
// first session and leave its caller waiting for a completion that never comes.
std::atomic<bool>& authenticationRunning() {
    static std::atomic<bool> running{false};
    return running;
}

InFlightSession& inFlightSession() {
    static InFlightSession& holder = *new InFlightSession();
    return holder;
}

const std::shared_ptr<WebAuthenticator::PresentationAnchor>& sharedPresentationAnchor() {
    static const auto& anchor = *new std::shared_ptr<WebAuthenticator::PresentationAnchor>(
        std::make_shared<WebAuthenticator::PresentationAnchor>());
    return anchor;
}

// Lets the first outcome of one authentication through; later ones are dropped.
class ResumeOnce {
public:
    void finish(std::optional<std::string> url, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (resumed_) return;
        resumed_ = true;
        url_ = std::move(url);
        error_ = std::move(error);
        resumedChanged_.notify_all();
    }

    // Blocks until an outcome arrives; throws its error or returns its URL.
    // The outcome is moved out under the lock, so the guard keeps no reference
    // to the error: the completion's thread may release the guard at any time.
    std::string wait() {
        std::exception_ptr error;
        std::optional<std::string> url;
        {
            std::unique_lock lock(mutex_);
            resumedChanged_.wait(lock, [&] { return resumed_; });
            error = std::exchange(error_, nullptr);
            url = std::move(url_);
        }
        if (error) std::rethrow_exception(error);
        return *url;
    }

private:
    std::mutex mutex_;
    std::condition_variable resumedChanged_;
    bool resumed_ = false;
    std::optional<std::string> url_;
    std::exception_ptr error_;
};

bool isCanceledLogin(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const authservices::WebAuthenticationSessionError& sessionError) {
        return sessionError.code() == authservices::WebAuthenticationSessionError::canceledLogin;
    } catch (...) {
        return false;
    }
}

std::string_view withoutTrailingSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::optional<std::string> hostOf(const foundation::URL& url) {
    if (!url.hasAuthority() || url.host().empty()) return std::nullopt;
    return url.host();
}

// Whether `received` is the callback that was asked for. The scheme is
// compared as well: nothing guarantees that every session completes only on
// its callback scheme. Query and fragment carry the outcome and are not compared.
bool isExpectedCallback(const std::string& received, const foundation::URL& expected) {
    const auto url = foundation::URL::parse(received);
    if (!url) return false;
    if (!url->hasScheme(expected.scheme())) return false;
    if (hostOf(*url) != hostOf(expected)) return false;
    return withoutTrailingSlash(url->percentEncodedPath()) == withoutTrailingSlash(expected.percentEncodedPath());
}

}  // namespace

std::string WebAuthenticator::authenticate(const std::string& url, const std::string& expectedCallback) {
    const auto expected = foundation::URL::parse(expectedCallback);
    if (!expected || expected->scheme().empty()) {
        throw WebAuthenticatorAuthError::invalidCallbackURL(expectedCallback);
    }

    if (authenticationRunning().exchange(true)) {
        throw WebAuthenticatorAuthError::failedToStart();
    }
    struct EndOnExit {
        ~EndOnExit() { authenticationRunning().store(false); }
    } running;

    auto guard = std::make_shared<ResumeOnce>();
    auto completion = [guard](std::optional<std::string> callbackURL, std::exception_ptr error) {
        if (callbackURL) {
            guard->finish(std::move(callbackURL), nullptr);
        } else if (!error || isCanceledLogin(error)) {
            guard->finish(std::nullopt, std::make_exception_ptr(WebAuthenticatorAuthError::cancelled()));
        } else {
            guard->finish(std::nullopt, std::move(error));
        }
    };

    auto starter = InjectedValues::webAuthenticationSessionStarter().get();
    if (!starter) starter = systemSessionStarter();
    if (!starter(url, expected->scheme(), completion)) {
        guard->finish(std::nullopt, std::make_exception_ptr(WebAuthenticatorAuthError::failedToStart()));
    }

    auto received = guard->wait();
    if (!isExpectedCallback(received, *expected)) {
        throw WebAuthenticatorAuthError::unexpectedCallback(std::move(received));
    }
    return received;
}

WebAuthenticator::SessionStarter WebAuthenticator::systemSessionStarter() {
    return [](const std::string& url, const std::string& callbackScheme, Completion completion) {
        auto session = std::make_shared<authservices::WebAuthenticationSession>(
            url, callbackScheme,
            [completion = std::move(completion)](std::optional<std::string> callbackURL, std::exception_ptr error) {
                // Kept until here: the session may be the one running this handler.
                auto finished = inFlightSession().release();
                completion(std::move(callbackURL), std::move(error));
            });
        session->setPresentationContextProvider(sharedPresentationAnchor());
        session->setPrefersEphemeralWebBrowserSession(false);
        inFlightSession().hold(session);
        if (!session->start()) {
            inFlightSession().release();
            return false;
        }
        return true;
    };
}

std::shared_ptr<authservices::PresentationAnchor> WebAuthenticator::PresentationAnchor::presentationAnchor(
    const authservices::WebAuthenticationSession&) {
    return std::make_shared<authservices::PresentationAnchor>();
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<vc::WebAuthenticator::SessionStarter>& webAuthenticationSessionStarter() {
    static auto& slot = *new velinjected::Slot<vc::WebAuthenticator::SessionStarter>(
        [] { return vc::WebAuthenticator::systemSessionStarter(); });
    return slot;
}

}  // namespace InjectedValues
