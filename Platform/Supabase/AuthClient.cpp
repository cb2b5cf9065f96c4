/*
 * Keeps one user's auth session, signs in and out against the auth server, refreshes tokens and
 * tells subscribers what changed. Each sign-in path ends by writing session_ and emitting an event
 * under mutex_, so streams receive events in the order the state changed. Network calls run
 * without that mutex; results are checked against the state again where it may have moved on
 * meanwhile. Refreshes go through refreshShared(), which joins callers holding the same refresh
 * token onto one request run by performRefresh() on a worker. OAuth sign-in and identity linking
 * leave a code verifier behind that exchangeCode() needs later.
 */
#include "Supabase/AuthClient.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>
#include <set>

#include "AuthenticationServices/PageLoader.hpp"
#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"
#include "AuthenticationServices/WebAuthenticationSession.hpp"
#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Foundation/ExactInteger.hpp"
#include "Foundation/URL.hpp"
#include "Supabase/DecodingError.hpp"
#include "Supabase/JsonText.hpp"
#include "Supabase/Jwt.hpp"
#include "Supabase/Pkce.hpp"
#include "Supabase/Redaction.hpp"
#include "Supabase/URLCoding.hpp"

namespace supabase {

namespace {

// Seconds before expiry at which session() and accessTokenForRequests() already refresh, so that a
// token does not run out between being handed over and reaching the server.
constexpr std::int64_t expiryMargin = 30;
// What a session must have left to be handed out instead of a failed
// refresh: the least the remote procedures accept.
constexpr std::int64_t usableSecondsLeft = 30;
// How long a refresh request may stay in flight after its callers gave up.
constexpr std::chrono::milliseconds refreshFlightLimit = std::chrono::minutes(5);
// Cap for the doubling delay after transient refresh failures: 1, 2, 4, 8, 16 and 32 seconds, then
// 60 from the seventh failure in a row.
constexpr std::int64_t longestBackoffSeconds = 60;
// A Retry-After beyond this is taken as this: a server asking for more would
// keep the client from ever refreshing.
constexpr std::int64_t longestRetryAfterSeconds = 3600;

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Refusals after which the refreshed session can never be used again.
bool endsSession(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthError& e) {
        if (e.kind() == AuthError::Kind::sessionMissing) return true;
        // Allocated once and not freed, so no destructor runs at process exit while another thread
        // might still look a code up.
        static const auto& codes = *new std::set<std::string>{"session_expired", "refresh_token_not_found",
                                                              "refresh_token_already_used"};
        return e.kind() == AuthError::Kind::api && e.errorCode() && codes.count(*e.errorCode()) > 0;
    } catch (...) {
        return false;
    }
}

// A refusal or failure that may pass by itself: rate limits, no response,
// the server's transient statuses.
bool isTransient(const std::exception_ptr& error) {
    // Rethrowing is how the concrete type is recovered from an exception_ptr. The answer steers
    // two things: performRefresh() starts a backoff for a transient error, and
    // afterFailedRefresh() may then hand out the old session instead of throwing.
    try {
        std::rethrow_exception(error);
    } catch (const AuthError& e) {
        if (e.kind() != AuthError::Kind::api) return false;
        if (e.errorCode() == "over_request_rate_limit") return true;
        // An error without a status counts as 0 and so as permanent. Statuses between the ranges,
        // such as 505, are permanent too.
        const int status = e.statusCode().value_or(0);
        return status == 408 || status == 429 || (status >= 500 && status <= 504) || (status >= 520 && status <= 530);
    } catch (const TransportError& e) {
        return e.kind() != TransportError::Kind::invalidRequest;
    } catch (...) {
        return false;
    }
}

// The seconds a refusal's Retry-After asks for (delta-seconds or an HTTP
// date), if it carries one.
std::optional<std::int64_t> retryAfterSeconds(const std::exception_ptr& error, std::int64_t now) {
    // Stays empty for errors that carry no response, such as a transport failure; the caller then
    // uses its own doubling delay.
    std::optional<std::string> value;
    try {
        std::rethrow_exception(error);
    } catch (const AuthError& e) {
        if (e.response()) value = e.response()->header("Retry-After");
    } catch (...) {
    }
    if (!value || value->empty()) return std::nullopt;
    // Digits alone are delta-seconds: "120" gives 120. A number too large for 64 bits makes
    // from_chars fail and gives the longest wait instead of being ignored. "-5" is not all digits,
    // fails as a date below and yields nothing.
    if (value->find_first_not_of("0123456789") == std::string::npos) {
        std::int64_t seconds = 0;
        auto [end, failure] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        return failure == std::errc() && end == value->data() + value->size() ? seconds : longestRetryAfterSeconds;
    }
    // Zeroed first because strptime sets just the fields it parses. The date is in GMT, hence
    // timegm, which does not apply the local time zone. Trailing text makes the value invalid, and
    // a date already past gives 0.
    std::tm fields{};
    const char* end = strptime(value->c_str(), "%a, %d %b %Y %H:%M:%S GMT", &fields);
    if (end == nullptr || *end != '\0') return std::nullopt;
    const std::int64_t at = timegm(&fields);
    return at > now ? at - now : 0;
}

// Shows the sign-in page the way a browser would: plain GETs through the
// client's transport, without the client's key or tokens.
class TransportPageLoader : public authservices::PageLoader {
public:
    explicit TransportPageLoader(std::shared_ptr<const ServiceContext> context) : context_(std::move(context)) {}

    // Returns the status and the Location header without reading the body. Failures are logged
    // here and rethrown unchanged; both log lines use the redacted URL, since the query can hold
    // sensitive values.
    authservices::PageResponse load(const std::string& url, std::stop_token) override {
        HttpRequest request;
        request.url = url;
        request.timeout = context_->timeout;
        const std::string where = "GET " + redaction::url(url);
        try {
            HttpResponse response = context_->transport->send(request);
            context_->log(SupabaseLogLevel::debug, "web session " + where + " -> " + std::to_string(response.status));
            return {response.status, response.header("Location")};
        } catch (const TransportError& error) {
            context_->log(SupabaseLogLevel::error, "web session " + where + " failed: " + error.description());
            throw;
        }
    }

private:
    std::shared_ptr<const ServiceContext> context_;
};

// The query's parameters, then the fragment's: the server puts errors in both.
std::map<std::string, std::string> callbackParams(const foundation::URL& url) {
    std::map<std::string, std::string> params;
    for (const auto& section : {url.percentEncodedQuery(), url.percentEncodedFragment()}) {
        for (auto& item : foundation::parseQueryItems(section.value_or(""))) {
            // emplace keeps an existing entry, so the first occurrence of a name wins and the
            // query beats the fragment: "?error=a#error=b" gives "a". A name without a value is
            // stored as an empty string.
            params.emplace(std::move(item.name), item.value.value_or(""));
        }
    }
    return params;
}

// Treats an empty value like an absent one, so callers need a single check.
std::optional<std::string> param(const std::map<std::string, std::string>& params, const std::string& name) {
    auto it = params.find(name);
    if (it == params.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

}  // namespace

AuthClient::AuthClient(std::shared_ptr<const ServiceContext> context, std::optional<std::string> redirectToURL,
                       std::function<std::int64_t()> now)
    : context_(std::move(context)), redirectToURL_(std::move(redirectToURL)), now_(std::move(now)) {}

AuthClient::~AuthClient() {
    // A refresh still in flight uses this client until its request ends.
    refreshWorkers_.stop();
    // Taken after the workers have stopped: a worker needs mutex_ to settle its outcome, so
    // holding it while waiting for them would deadlock. Streams that subscribers still hold are
    // then finished.
    std::lock_guard lock(mutex_);
    for (auto& weak : subscribers_) {
        if (auto stream = weak.lock()) {
            stream->finish();
        }
    }
}

// Unix time in seconds, from the supplied function if there is one. Some callers hold mutex_ here,
// so a supplied function must not call back into the client.
std::int64_t AuthClient::now() const {
    if (now_) return now_();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<Session> AuthClient::currentSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::optional<User> AuthClient::currentUser() const {
    std::lock_guard lock(mutex_);
    if (!session_) return std::nullopt;
    return session_->user;
}

// Throws when nobody is signed in. Close to expiry it blocks on a refresh, and can then throw what
// that refresh failed with.
Session AuthClient::session() {
    auto current = currentSession();
    if (!current) {
        throw AuthError::sessionMissing();
    }
    if (!current->isExpired(now(), expiryMargin)) {
        return *current;
    }
    return refreshShared(current->refreshToken);
}

// The first event and the registration happen under one lock, so no change can fall between the
// snapshot and the first later event. The client keeps a weak pointer: the caller owns the stream,
// and dropping it ends the subscription. Dead entries are swept here and on each emit.
std::shared_ptr<AuthStateChangeStream> AuthClient::authStateChanges() {
    auto stream = std::make_shared<AuthStateChangeStream>();
    std::lock_guard lock(mutex_);
    stream->push(AuthStateChange{AuthChangeEvent::initialSession, session_});
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    subscribers_.push_back(stream);
    return stream;
}

// The caller must hold mutex_. Pushing under the same lock that guards session_ keeps the event
// order equal to the order of the changes.
void AuthClient::emitLocked(AuthChangeEvent event, const std::optional<Session>& session) {
    context_->log(SupabaseLogLevel::debug,
                  "auth event " + eventName(event) + " (session: " + (session ? "present" : "none") + ")");
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    for (auto& weak : subscribers_) {
        if (auto stream = weak.lock()) {
            stream->push(AuthStateChange{event, session});
        }
    }
}

// Replaces the session and announces it in one step, so a new subscriber sees either the old
// session followed by this event or the new one as its initial session.
void AuthClient::store(const Session& session, AuthChangeEvent event) {
    std::lock_guard lock(mutex_);
    session_ = session;
    emitLocked(event, session_);
}

// Without a bearer token the request carries the API key. A status outside 200 to 299 is logged
// and thrown as an AuthError, so callers that get a response can go straight to decoding it.
HttpResponse AuthClient::send(HttpRequest request, const std::optional<std::string>& bearer,
                              std::optional<std::chrono::milliseconds> timeout) const {
    if (!request.body.empty()) {
        request.headers.emplace_back("Content-Type", "application/json");
    }
    HttpResponse response =
        context_->send(std::move(request), bearer ? bearer : std::optional(context_->apiKey), timeout);
    if (!isSuccess(response.status)) {
        AuthError error = authErrorFromResponse(std::move(response));
        context_->log(SupabaseLogLevel::warning, "auth refused: " + error.description());
        throw error;
    }
    return response;
}

nlohmann::json AuthClient::json(const HttpResponse& response) const {
    return answerJson(response.body, "auth response");
}

User AuthClient::fetchUser(const std::string& accessToken) const {
    HttpRequest request;
    request.url = context_->url("user");
    return decodeUser(json(send(std::move(request), accessToken)));
}

Session AuthClient::setSession(const std::string& accessToken, const std::string& refreshToken) {
    if (accessToken.empty() || refreshToken.empty()) {
        throw AuthError::sessionMissing();
    }
    // The payload is decoded just to read the expiry. For an unexpired token, fetchUser() below
    // presents it to the server, whose refusal ends this call before anything is stored.
    auto claims = jwt::decodePayload(accessToken);
    if (!claims) {
        throw AuthError::malformedJWT();
    }
    auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) {
        throw AuthError::missingExpClaim();
    }
    auto exactExpiry = foundation::exactInteger<std::int64_t>(*exp);
    if (!exactExpiry) {
        throw DecodingError("the access token's \"exp\" is not an integer within 64 bits");
    }
    const std::int64_t expiresAt = *exactExpiry;
    std::int64_t current = now();
    Session session;
    // No margin here: a token with ten seconds left is kept as given, one expiring this very
    // second is refreshed. A refresh that goes to the server has already stored its result and
    // emitted tokenRefreshed, so subscribers then see signedIn after it.
    if (expiresAt <= current) {
        session = refreshShared(refreshToken);
    } else {
        session.accessToken = accessToken;
        session.refreshToken = refreshToken;
        session.expiresAt = expiresAt;
        // Past int64 only for a clock before 1970; the lifetime is then the most there is.
        session.expiresIn =
            foundation::checkedDifference(expiresAt, current).value_or(std::numeric_limits<std::int64_t>::max());
        session.user = fetchUser(accessToken);
    }
    store(session, AuthChangeEvent::signedIn);
    return session;
}

// Forces a refresh even if the access token has plenty of time left. Without an argument it takes
// the stored session's token; an empty token is rejected before any request. performRefresh()
// stores the result.
Session AuthClient::refreshSession(std::optional<std::string> refreshToken) {
    if (!refreshToken) {
        auto current = currentSession();
        if (!current) {
            throw AuthError::sessionMissing();
        }
        refreshToken = current->refreshToken;
    }
    if (refreshToken->empty()) {
        throw AuthError::sessionMissing();
    }
    return refreshShared(*refreshToken);
}

// The caller must hold mutex_. The stored session qualifies only if it still has the refresh token
// the caller asked about, so a session from another sign-in is not handed out by mistake.
std::optional<Session> AuthClient::stillUsableLocked(const std::string& refreshToken) const {
    if (session_ && session_->refreshToken == refreshToken && !session_->isExpired(now(), usableSecondsLeft - 1)) {
        return session_;
    }
    return std::nullopt;
}

// Turns a failed refresh into either a usable session or the original exception. For example, a
// 503 on a forced refresh with ten minutes left returns the stored session, while a permanent
// refusal is rethrown whatever time remains.
Session AuthClient::afterFailedRefresh(const std::string& refreshToken, std::exception_ptr error) {
    if (isTransient(error)) {
        std::lock_guard lock(mutex_);
        if (auto usable = stillUsableLocked(refreshToken)) {
            return *usable;
        }
    }
    std::rethrow_exception(error);
}

Session AuthClient::refreshShared(const std::string& refreshToken) {
    std::shared_future<Session> outcome;
    {
        std::unique_lock lock(mutex_);
        // The token was already exchanged and its replacement is still current. If A was refreshed
        // into B, a caller arriving late with A gets B's session, rather than sending the spent A
        // and being told it was already used.
        if (lastRotation_ && lastRotation_->first == refreshToken && session_ &&
            session_->refreshToken == lastRotation_->second) {
            return *session_;
        }
        // Joining a running request comes before the backoff check, as it costs the server nothing
        // more. The backoff is not tied to one token: until refreshNotBefore_ it stops new
        // requests for any token, answering with the stored session if usable and otherwise with
        // the earlier error.
        if (auto inFlight = refreshes_.find(refreshToken); inFlight != refreshes_.end()) {
            outcome = inFlight->second;
        } else if (refreshBackoffError_ && now() < refreshNotBefore_) {
            if (auto usable = stillUsableLocked(refreshToken)) {
                return *usable;
            }
            std::rethrow_exception(refreshBackoffError_);
        } else {
            auto promise = std::make_shared<std::promise<Session>>();
            outcome = promise->get_future().share();
            refreshWorkers_.run([this, refreshToken, signOuts = signOuts_, promise] {
                return performRefresh(refreshToken, signOuts, promise);
            });
            // The worker may already be running, but it needs mutex_, still held here, to erase
            // its entry. So the entry is in place before the erase, and a finished refresh cannot
            // leave a stale one behind.
            refreshes_.emplace(refreshToken, outcome);
        }
    }
    // Limits this caller's patience, not the request. Zero or less waits without limit. On a
    // timeout the request goes on, and its result still reaches session_ for later callers.
    const auto wait = context_->timeout;
    if (wait <= std::chrono::milliseconds(0)) {
        outcome.wait();
    } else if (outcome.wait_for(wait) != std::future_status::ready) {
        return afterFailedRefresh(
            refreshToken,
            std::make_exception_ptr(TransportError(
                TransportError::Kind::timedOut,
                "no answer to the refresh within " + std::to_string(wait.count()) +
                    " ms; it stays in flight (POST " + redaction::url(context_->url("token")) + ")")));
    }
    // The worker settles the outcome and lets go of it under mutex_, so
    // taking it here orders everything this caller does with a failure's
    // exception after the worker's last hold on it (which libstdc++ counts
    // out of sight of the thread sanitizer).
    { std::lock_guard settled(mutex_); }
    try {
        return outcome.get();
    } catch (...) {
        return afterFailedRefresh(refreshToken, std::current_exception());
    }
}

// Runs on a worker without mutex_ held. It updates the client's state first and returns a function
// that settles the outcome, so callers woken by it find session_, the backoff and the refresh
// table already up to date.
std::function<void()> AuthClient::performRefresh(const std::string& refreshToken, std::uint64_t signOutsAtStart,
                                                 std::shared_ptr<std::promise<Session>> outcome) {
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = context_->url("token?grant_type=refresh_token");
        request.body = nlohmann::json{{"refresh_token", refreshToken}}.dump();
        // The request gets at least five minutes even if callers wait less. With a timeout of 60
        // seconds they give up after one minute, yet an answer after two is still stored, which
        // matters because the server may have replaced the old refresh token by then.
        Session session = decodeSession(
            json(send(std::move(request), std::nullopt, std::max(context_->timeout, refreshFlightLimit))), now());
        {
            std::lock_guard lock(mutex_);
            refreshes_.erase(refreshToken);
            refreshFailures_ = 0;
            refreshBackoffError_ = nullptr;
            // A sign-out while the request was out wins: keeping the new
            // session would sign the user back in behind their back.
            if (signOuts_ != signOutsAtStart) {
                // Unwinding releases the lock before the handler below takes it again. There this
                // error is not transient, so no backoff starts, and a session from a newer sign-in
                // is left alone because its refresh token differs.
                throw AuthError::sessionMissing();
            }
            session_ = session;
            // Remembered for refreshShared(), to answer callers that still hold the old token once
            // the entry in refreshes_ is gone.
            lastRotation_.emplace(refreshToken, session.refreshToken);
            emitLocked(AuthChangeEvent::tokenRefreshed, session_);
        }
        return [this, outcome, session = std::move(session)]() mutable {
            std::lock_guard lock(mutex_);
            outcome->set_value(std::move(session));
            outcome.reset();
        };
    } catch (...) {
        auto error = std::current_exception();
        {
            std::lock_guard lock(mutex_);
            refreshes_.erase(refreshToken);
            if (isTransient(error)) {
                ++refreshFailures_;
                const std::int64_t current = now();
                // The shift is capped at 6, which keeps it in range however many failures pile up;
                // 64 is then cut to 60.
                const std::int64_t doubling =
                    std::min<std::int64_t>(longestBackoffSeconds, std::int64_t{1} << std::min(refreshFailures_ - 1, 6));
                // The server's Retry-After replaces the doubling delay if present. The result is
                // held between 1 and 3600 seconds, so a date already past gives 1 and "7200" gives
                // 3600.
                const std::int64_t delay = std::clamp<std::int64_t>(
                    retryAfterSeconds(error, current).value_or(doubling), 1, longestRetryAfterSeconds);
                refreshNotBefore_ = foundation::checkedSum(current, delay).value_or(current);
                refreshBackoffError_ = error;
                context_->log(SupabaseLogLevel::warning,
                              "refresh failed transiently; no refresh for " + std::to_string(delay) + " s");
            } else if (endsSession(error) && session_ && session_->refreshToken == refreshToken) {
                session_.reset();
                emitLocked(AuthChangeEvent::signedOut, std::nullopt);
            }
        }
        return [this, outcome, error]() mutable {
            std::lock_guard lock(mutex_);
            outcome->set_exception(std::move(error));
            outcome.reset();
        };
    }
}

// Both arguments are optional: absent data is sent as an empty object, and so is the security
// object without a captcha token.
Session AuthClient::signInAnonymously(std::optional<nlohmann::json> data, std::optional<std::string> captchaToken) {
    nlohmann::json security = nlohmann::json::object();
    if (captchaToken) {
        security["captcha_token"] = *captchaToken;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = context_->url("signup");
    request.body = nlohmann::json{{"data", data.value_or(nlohmann::json::object())},
                                  {"gotrue_meta_security", security}}
                       .dump();
    Session session = decodeSession(json(send(std::move(request))), now());
    store(session, AuthChangeEvent::signedIn);
    return session;
}

// Sends the challenge derived from the verifier, while the verifier itself stays here until
// exchangeCode() sends it. The extra parameters are appended last and do not replace earlier ones,
// so a repeated name appears twice.
std::string AuthClient::pkceQuery(Provider provider, const std::optional<std::string>& redirectTo,
                                  const std::optional<std::string>& scopes, const QueryParams& extra,
                                  const std::string& verifier, bool skipRedirect) const {
    std::vector<foundation::URLQueryItem> items{{"provider", providerName(provider)}};
    if (redirectTo) items.push_back({"redirect_to", *redirectTo});
    if (scopes) items.push_back({"scopes", *scopes});
    items.push_back({"code_challenge", pkce::codeChallenge(verifier)});
    items.push_back({"code_challenge_method", "s256"});
    if (skipRedirect) items.push_back({"skip_http_redirect", "true"});
    for (const auto& [name, value] : extra) items.push_back({name, value});
    return foundation::encodeQueryItems(items);
}

// Blocks the calling thread until the web session reports back. The redirect URL must parse, since
// its scheme is what the web session is given to recognise the callback.
Session AuthClient::signInWithOAuth(Provider provider, std::optional<std::string> redirectTo,
                                    std::optional<std::string> scopes, QueryParams queryParams,
                                    std::function<void(authservices::WebAuthenticationSession&)> configure) {
    if (!redirectTo) redirectTo = redirectToURL_;
    auto redirect = redirectTo ? foundation::URL::parse(*redirectTo) : std::nullopt;
    if (!redirect) {
        throw AuthError::invalidRedirectScheme();
    }
    std::string verifier = pkce::generateCodeVerifier();
    std::string authorizeURL =
        context_->url("authorize") + "?" + pkceQuery(provider, redirectTo, scopes, queryParams, verifier, false);
    {
        // Stored before the page opens, because the callback leads to exchangeCode(), which reads
        // it. There is one slot, so starting another flow replaces the verifier of the previous
        // one.
        std::lock_guard lock(mutex_);
        codeVerifier_ = verifier;
    }

    // Lives on this stack frame and is captured by reference; waiting on its future below keeps it
    // alive until the callback has delivered. It can be settled once, by a URL, an error, or a
    // cancellation if neither is given.
    std::promise<std::string> callback;
    authservices::WebAuthenticationSession web(
        authorizeURL, redirect->scheme(),
        [&callback](std::optional<std::string> url, std::exception_ptr error) {
            if (url) {
                callback.set_value(std::move(*url));
            } else {
                callback.set_exception(error ? error
                                             : std::make_exception_ptr(authservices::WebAuthenticationSessionError(
                                                   authservices::WebAuthenticationSessionError::canceledLogin)));
            }
        },
        std::make_shared<TransportPageLoader>(context_));
    if (configure) {
        configure(web);
    }
    if (!web.start()) {
        throw authservices::WebAuthenticationNavigationError(
            authservices::WebAuthenticationNavigationError::Kind::refusedToStart);
    }
    return session(callback.get_future().get());
}

// Only obtains the URL; the caller opens it and passes the resulting callback to session(from).
// The request goes out as the signed-in user, so it throws when there is no session.
OAuthResponse AuthClient::getLinkIdentityURL(Provider provider, std::optional<std::string> redirectTo,
                                             std::optional<std::string> scopes, QueryParams queryParams) {
    Session current = session();
    if (!redirectTo) redirectTo = redirectToURL_;
    std::string verifier = pkce::generateCodeVerifier();
    HttpRequest request;
    request.url = context_->url("user/identities/authorize") + "?" +
                  pkceQuery(provider, redirectTo, scopes, queryParams, verifier, true);
    auto body = json(send(std::move(request), current.accessToken));
    auto url = body.is_object() ? body.find("url") : body.end();
    if (!body.is_object() || url == body.end() || !url->is_string() || url->get_ref<const std::string&>().empty()) {
        throw AuthError::missingURL();
    }
    {
        // Stored once the server has given a URL, so a refused request does not displace the
        // verifier of a flow already under way.
        std::lock_guard lock(mutex_);
        codeVerifier_ = verifier;
    }
    return OAuthResponse{provider, url->get<std::string>()};
}

Session AuthClient::session(const std::string& from) {
    auto callback = foundation::URL::parse(from);
    if (!callback) {
        throw AuthError::pkceGrantCodeExchange("Not a valid PKCE flow URL.");
    }
    auto params = callbackParams(*callback);
    auto error = param(params, "error");
    auto errorCode = param(params, "error_code");
    auto errorDescription = param(params, "error_description");
    // Errors are checked first, so a callback with both an error and a code is a failure and the
    // code is not spent.
    if (error || errorCode || errorDescription) {
        throw AuthError::pkceGrantCodeExchange(
            errorDescription.value_or("Error in URL with unspecified error_description."), error, errorCode);
    }
    if (auto code = param(params, "code")) {
        return exchangeCode(*code);
    }
    // Counts an empty access_token as present too; implicitSession() then rejects it with its own
    // error.
    if (params.count("access_token")) {
        return implicitSession(params);
    }
    throw AuthError::pkceGrantCodeExchange("Not a valid PKCE flow URL.");
}

Session AuthClient::exchangeCode(const std::string& code) {
    std::optional<std::string> verifier;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the lock is not held during the request. A failed exchange leaves the
        // stored verifier in place.
        verifier = codeVerifier_;
    }
    if (!verifier) {
        throw AuthError::pkceGrantCodeExchange("No code verifier: the flow was not started by this client.");
    }
    HttpRequest request;
    request.method = "POST";
    request.url = context_->url("token?grant_type=pkce");
    request.body = nlohmann::json{{"auth_code", code}, {"code_verifier", *verifier}}.dump();
    Session session = decodeSession(json(send(std::move(request))), now());
    {
        std::lock_guard lock(mutex_);
        // Another flow may have stored its own verifier while the request was out; that one must
        // survive.
        if (codeVerifier_ == verifier) {
            codeVerifier_.reset();
        }
    }
    store(session, AuthChangeEvent::signedIn);
    return session;
}

Session AuthClient::implicitSession(const std::map<std::string, std::string>& params) {
    auto accessToken = param(params, "access_token");
    auto refreshToken = param(params, "refresh_token");
    auto tokenType = param(params, "token_type");
    auto expiresInText = param(params, "expires_in");
    std::optional<std::int64_t> expiresIn;
    if (expiresInText) {
        // Text that is not a number, or is out of range, leaves the value empty, and the check
        // below then rejects the URL.
        try {
            expiresIn = std::stoll(*expiresInText);
        } catch (const std::exception&) {
        }
    }
    if (!accessToken || !refreshToken || !tokenType || !expiresIn) {
        throw AuthError::implicitGrantRedirect("Not a valid implicit grant flow URL.");
    }
    Session session;
    session.accessToken = *accessToken;
    session.refreshToken = *refreshToken;
    session.tokenType = *tokenType;
    session.expiresIn = *expiresIn;
    std::optional<std::int64_t> expiresAt;
    if (auto expiresAtText = param(params, "expires_at")) {
        try {
            expiresAt = std::stoll(*expiresAtText);
        } catch (const std::exception&) {
        }
    }
    // Without a readable expires_at the expiry is computed: at time 1000 with expires_in 3600 it
    // is 4600. A sum that overflows is treated as an invalid URL.
    if (!expiresAt) {
        expiresAt = foundation::checkedSum(now(), *expiresIn);
    }
    if (!expiresAt) {
        throw AuthError::implicitGrantRedirect("Not a valid implicit grant flow URL.");
    }
    session.expiresAt = *expiresAt;
    session.providerToken = param(params, "provider_token");
    session.providerRefreshToken = param(params, "provider_refresh_token");
    session.user = fetchUser(session.accessToken);
    {
        // Both events go out under one lock, so for a recovery link nothing can come between
        // signedIn and passwordRecovery.
        std::lock_guard lock(mutex_);
        session_ = session;
        emitLocked(AuthChangeEvent::signedIn, session_);
        if (param(params, "type") == "recovery") {
            emitLocked(AuthChangeEvent::passwordRecovery, session_);
        }
    }
    return session;
}

void AuthClient::signOut(SignOutScope scope) {
    std::optional<Session> current;
    {
        std::lock_guard lock(mutex_);
        current = session_;
        if (!current) {
            return;
        }
        // The local session goes before the request, so the user is signed out here even if the
        // server cannot be reached. Raising signOuts_ makes a refresh in flight discard its
        // answer: one started at count 3 finds 4 and gives up. The "others" scope keeps this
        // session and the count.
        if (scope != SignOutScope::others) {
            session_.reset();
            ++signOuts_;
            emitLocked(AuthChangeEvent::signedOut, std::nullopt);
        }
    }
    const char* scopeName = scope == SignOutScope::global ? "global" : scope == SignOutScope::local ? "local" : "others";
    HttpRequest request;
    request.method = "POST";
    request.url = context_->url(std::string("logout?scope=") + scopeName);
    try {
        send(std::move(request), current->accessToken);
    } catch (const AuthError& error) {
        auto status = error.statusCode().value_or(0);
        // These refusals mean the server no longer accepts the session, which is what was wanted.
        // Other failures reach the caller, although the local session may already be gone.
        bool alreadyGone = error.kind() == AuthError::Kind::sessionMissing ||
                           (error.kind() == AuthError::Kind::api && (status == 401 || status == 403 || status == 404));
        if (!alreadyGone) {
            throw;
        }
    }
}

// Unlike session(), does not throw for a missing session or a failed refresh: it gives nothing
// when signed out, and otherwise the best token at hand.
std::optional<std::string> AuthClient::accessTokenForRequests() {
    auto current = currentSession();
    if (!current) {
        return std::nullopt;
    }
    if (!current->isExpired(now(), expiryMargin)) {
        return current->accessToken;
    }
    try {
        return refreshShared(current->refreshToken).accessToken;
    } catch (const std::exception&) {
        // The stale token still identifies the user; the server's refusal of
        // it is clearer than silently acting as the anonymous key.
        return current->accessToken;
    }
}

}  // namespace supabase
