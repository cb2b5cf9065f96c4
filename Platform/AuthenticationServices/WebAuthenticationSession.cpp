/*
 * Runs a sign-in as a chain of page loads on a background thread, until a redirect reaches the
 * callback scheme or the chain fails. start() checks the URL and scheme, asks for the anchor, then
 * launches the thread, which resolves each Location against the current URL before deciding
 * whether to load it. The thread, cancel() and the destructor meet in a shared State whose mutex
 * decides who takes the completion handler. The handler itself runs with that mutex released.
 */
#include "AuthenticationServices/WebAuthenticationSession.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "AuthenticationServices/CurlPageLoader.hpp"
#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"
#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Foundation/AsciiCase.hpp"

namespace authservices {

namespace {

// Counts redirects, not loads: the loop runs from hop 0 to hop 20, so at most 21 pages are loaded.
constexpr int maxRedirects = 20;

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isValidScheme(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// Returns the scheme in lower case, so callers can compare it exactly. A colon further along does
// not count: "a/b:c" has the prefix "a/b", which is no valid scheme, and is therefore treated as
// relative.
std::optional<std::string> schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string scheme = url.substr(0, colon);
    if (!isValidScheme(scheme)) {
        return std::nullopt;
    }
    return foundation::lowercasedASCII(scheme);
}

bool isWebURL(const std::string& url) {
    auto scheme = schemeOf(url);
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        return false;
    }
    auto rest = url.substr(scheme->size() + 1);
    return rest.rfind("//", 0) == 0 && rest.size() > 2 && rest[2] != '/';
}

// Resolves a Location header against the URL it came from: absolute
// (with scheme), network-path ("//host/..."), absolute-path ("/x") or
// relative ("x", "?q") references. Dot segments are left to the server.
std::string resolveLocation(const std::string& base, const std::string& location) {
    if (schemeOf(location)) {
        return location;
    }
    // The dereference relies on base having a scheme. start() checks the first URL with
    // isWebURL(), and the loop checks each later one before it becomes current.
    auto scheme = *schemeOf(base);
    auto authorityStart = scheme.size() + 3;
    if (location.rfind("//", 0) == 0) {
        return scheme + ":" + location;
    }
    auto pathStart = base.find_first_of("/?#", authorityStart);
    std::string origin = base.substr(0, pathStart);
    if (location.empty()) {
        return base.substr(0, base.find('#'));
    }
    if (location[0] == '/') {
        return origin + location;
    }
    std::string pathAndQuery = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    auto queryStart = pathAndQuery.find_first_of("?#");
    std::string path = pathAndQuery.substr(0, queryStart);
    if (path.empty()) {
        path = "/";
    }
    if (location[0] == '?') {
        return origin + path + location;
    }
    if (location[0] == '#') {
        return origin + pathAndQuery.substr(0, pathAndQuery.find('#')) + location;
    }
    // Replaces what follows the last slash of the path: base path "/a/b" with location "c" gives
    // "/a/c". The path starts with a slash here, so rfind() finds one.
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Shared by the session object and its navigation thread, so either may go
// first. `finished` makes the completion run once however many paths race.
struct WebAuthenticationSession::State {
    // Guards the flags, the completion and the navigation handle below.
    std::mutex mutex;
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    CompletionHandler completion;
    std::jthread navigation;

    // Takes the completion if nobody has finished yet; the caller runs it
    // outside the lock.
    CompletionHandler takeCompletion() {
        std::lock_guard lock(mutex);
        if (finished) {
            return {};
        }
        finished = true;
        return std::move(completion);
    }

    void finish(std::optional<std::string> url, std::exception_ptr error) {
        // The lock is already released here, so the handler may call cancel() or canStart()
        // without deadlocking. An empty handler, whether taken earlier or not supplied, is
        // skipped.
        if (auto handler = takeCompletion()) {
            handler(std::move(url), std::move(error));
        }
    }
};

WebAuthenticationSession::WebAuthenticationSession(std::string url, std::optional<std::string> callbackURLScheme,
                                                   CompletionHandler completionHandler,
                                                   std::shared_ptr<PageLoader> pageLoader)
    : url_(std::move(url)),
      callbackURLScheme_(std::move(callbackURLScheme)),
      pageLoader_(pageLoader ? std::move(pageLoader) : std::make_shared<CurlPageLoader>()),
      state_(std::make_shared<State>()) {
    state_->completion = std::move(completionHandler);
}

WebAuthenticationSession::~WebAuthenticationSession() {
    // Declared outside the locked block so that its implicit join happens after the mutex is
    // released. Joining under the lock would deadlock with a navigation thread waiting for the
    // mutex in takeCompletion().
    std::jthread navigation;
    {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        state_->completion = nullptr;
        navigation = std::move(state_->navigation);
    }
    if (!navigation.joinable()) {
        return;
    }
    navigation.request_stop();
    // A thread cannot join itself. On other threads the jthread destructor joins, so destroying
    // the session blocks until the loader returns and a handler already running on the navigation
    // thread has finished.
    if (navigation.get_id() == std::this_thread::get_id()) {
        // Destroyed from inside its own completion handler: the thread ends
        // right after the handler returns and owns nothing of this object.
        navigation.detach();
    }
}

void WebAuthenticationSession::setPresentationContextProvider(
    std::shared_ptr<WebAuthenticationPresentationContextProviding> provider) {
    provider_ = std::move(provider);
}

std::shared_ptr<WebAuthenticationPresentationContextProviding> WebAuthenticationSession::presentationContextProvider()
    const {
    return provider_;
}

bool WebAuthenticationSession::canStart() const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started || state_->cancelled) {
            return false;
        }
    }
    if (callbackURLScheme_ && !isValidScheme(*callbackURLScheme_)) {
        return false;
    }
    return isWebURL(url_);
}

bool WebAuthenticationSession::start() {
    if (!canStart()) {
        return false;
    }
    // Asked without holding the mutex, because the provider receives this session and may call
    // methods that lock it. With no provider set, the session starts without an anchor.
    if (provider_ && !provider_->presentationAnchor(*this)) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    // canStart() has released the mutex since its check, so another start() or a cancel() may have
    // come in between, even from the provider.
    if (state_->started || state_->cancelled) {
        return false;
    }
    state_->started = true;
    auto callbackScheme = callbackURLScheme_ ? std::optional(foundation::lowercasedASCII(*callbackURLScheme_)) : std::nullopt;
    // Captures copies and shared pointers rather than this, so a detached thread can outlive the
    // session. The mutex is still held during the assignment, so a thread that finishes at once
    // waits in takeCompletion() until its handle is stored.
    state_->navigation = std::jthread([state = state_, loader = pageLoader_, url = url_,
                                       callbackScheme](std::stop_token stop) {
        auto cancelled = [] { return std::make_exception_ptr(WebAuthenticationSessionError(WebAuthenticationSessionError::canceledLogin)); };
        std::string current = url;
        for (int hop = 0; hop <= maxRedirects; ++hop) {
            PageResponse response;
            try {
                response = loader->load(current, stop);
            } catch (...) {
                // A load that fails after a stop request is reported as a cancellation; otherwise
                // the loader's own exception is passed on unchanged.
                state->finish(std::nullopt, stop.stop_requested() ? cancelled() : std::current_exception());
                return;
            }
            // A stopped loader may return any result, so the token is checked before the response
            // is read.
            if (stop.stop_requested()) {
                state->finish(std::nullopt, cancelled());
                return;
            }
            if (!isRedirect(response.status) || !response.location) {
                state->finish(std::nullopt, std::make_exception_ptr(WebAuthenticationNavigationError(
                                                WebAuthenticationNavigationError::Kind::pageWithoutRedirect,
                                                response.status)));
                return;
            }
            std::string next = resolveLocation(current, *response.location);
            auto scheme = schemeOf(next);
            if (scheme && callbackScheme && *scheme == *callbackScheme) {
                state->finish(next, nullptr);
                return;
            }
            if (!isWebURL(next)) {
                state->finish(std::nullopt, std::make_exception_ptr(WebAuthenticationNavigationError(
                                                WebAuthenticationNavigationError::Kind::unsupportedScheme, 0,
                                                scheme.value_or("none"))));
                return;
            }
            current = std::move(next);
        }
        state->finish(std::nullopt, std::make_exception_ptr(WebAuthenticationNavigationError(
                                        WebAuthenticationNavigationError::Kind::tooManyRedirects)));
    });
    return true;
}

void WebAuthenticationSession::cancel() {
    bool wasStarted;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        wasStarted = state_->started;
        if (state_->navigation.joinable()) {
            state_->navigation.request_stop();
        }
    }
    // The mutex must be released first, since finish() locks it again. A session cancelled before
    // it started gets no completion, and the cancelled flag makes a later start() refuse. If the
    // navigation has already finished, finish() does nothing.
    if (wasStarted) {
        state_->finish(std::nullopt, std::make_exception_ptr(
                                         WebAuthenticationSessionError(WebAuthenticationSessionError::canceledLogin)));
    }
}

}  // namespace authservices
