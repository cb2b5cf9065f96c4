#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Supabase/AuthChangeEvent.hpp"
#include "Supabase/AuthError.hpp"
#include "Supabase/AuthStateChangeStream.hpp"
#include "Supabase/Provider.hpp"
#include "Supabase/RequestWorkers.hpp"
#include "Supabase/ServiceContext.hpp"
#include "Supabase/Session.hpp"

namespace authservices {
class WebAuthenticationSession;
}

namespace supabase {

enum class SignOutScope { global, local, others };

struct OAuthResponse {
    Provider provider;
    std::string url;
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The auth interface of a SupabaseClient: keeps the session in memory, talks
// to /auth/v1 and reports every session change, in order, to each stream of
// authStateChanges(). All calls block and may be made from any thread.
//
// Refreshes are single-flight per refresh token: concurrent refreshes of one
// token share one request and its result, and a refresh of the token this
// client has just rotated answers the current session without a request (the
// server would refuse the reused token). The request runs on a worker thread
// the client keeps and is not given up with its callers: a caller stops waiting after the
// request timeout (TransportError timedOut), but the request stays in flight,
// for up to five minutes, and later refreshes of the token wait for its outcome
// rather than present the token again while the first request may still reach
// the server (which would then see a reused token and end the session).
//
// After a refresh is refused with 429 or fails transiently (no response, 408,
// 5xx), no refresh request is sent until the back-off ends: the server's
// Retry-After when it sends one, else 1 s doubling per failure up to 60 s.
// Meanwhile, and for the failure itself, a caller refreshing the current
// session gets that session as it is while its access token has at least 30
// seconds left; otherwise the failure is thrown again.
class AuthClient {
public:
    ~AuthClient();
    AuthClient(const AuthClient&) = delete;
    AuthClient& operator=(const AuthClient&) = delete;

    // The session held now, as it is (not refreshed).
    std::optional<Session> currentSession() const;
    std::optional<User> currentUser() const;
    // A usable session: the current one, refreshed first when it expires
    // within 30 seconds. Throws sessionMissing without one.
    Session session();

    // A new subscriber's stream; its first change is initialSession with the
    // session held at the moment of subscribing.
    std::shared_ptr<AuthStateChangeStream> authStateChanges();

    // Takes over a known session. An expired access token is refreshed
    // (tokenRefreshed, then signedIn); otherwise the user is fetched with it
    // (signedIn). Empty tokens: sessionMissing; not a JWT: malformedJWT; no
    // "exp": missingExpClaim.
    Session setSession(const std::string& accessToken, const std::string& refreshToken);
    // Refreshes `refreshToken`, or the current session's when none is given.
    // On a refusal that ends the session (session_expired,
    // refresh_token_not_found, refresh_token_already_used, session missing)
    // the current session, if it was the refreshed one, is dropped with
    // signedOut before the error is thrown.
    Session refreshSession(std::optional<std::string> refreshToken = std::nullopt);
    Session signInAnonymously(std::optional<nlohmann::json> data = std::nullopt,
                              std::optional<std::string> captchaToken = std::nullopt);
    // The PKCE authorization-code flow in a web authentication session whose
    // callback scheme is the redirect's scheme; `configure` may adjust the
    // session before it starts. The session's own errors (cancellation
    // included) are thrown as they come.
    Session signInWithOAuth(Provider provider, std::optional<std::string> redirectTo = std::nullopt,
                            std::optional<std::string> scopes = std::nullopt, QueryParams queryParams = {},
                            std::function<void(authservices::WebAuthenticationSession&)> configure = {});
    // The page that links `provider` to the signed-in user (PKCE); open it,
    // then pass the callback to session(from).
    OAuthResponse getLinkIdentityURL(Provider provider, std::optional<std::string> redirectTo = std::nullopt,
                                     std::optional<std::string> scopes = std::nullopt, QueryParams queryParams = {});
    // The session a redirect callback stands for: exchanges its PKCE code, or
    // takes its implicit-grant tokens. "error", "error_code" and
    // "error_description" in it become the pkceGrantCodeExchange error.
    Session session(const std::string& from);
    // Ends the session locally (not for `others`) with signedOut, then on the
    // server; the server's 401/403/404 are ignored.
    void signOut(SignOutScope scope = SignOutScope::global);

private:
    friend class SupabaseClient;

    AuthClient(std::shared_ptr<const ServiceContext> context, std::optional<std::string> redirectToURL,
               std::function<std::int64_t()> now);

    // The Authorization bearer for REST and storage requests.
    std::optional<std::string> accessTokenForRequests();

    std::int64_t now() const;
    HttpResponse send(HttpRequest request, const std::optional<std::string>& bearer = std::nullopt,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    nlohmann::json json(const HttpResponse& response) const;
    User fetchUser(const std::string& accessToken) const;
    Session refreshShared(const std::string& refreshToken);
    // The refresh request itself, on its worker; returns what settles
    // `outcome` (under mutex_), which the worker runs once it is free again.
    std::function<void()> performRefresh(const std::string& refreshToken, std::uint64_t signOutsAtStart,
                                         std::shared_ptr<std::promise<Session>> outcome);
    // Caller holds mutex_: the current session, when `refreshToken` is its
    // token and its access token has at least 30 seconds left.
    std::optional<Session> stillUsableLocked(const std::string& refreshToken) const;
    // A refresh of `refreshToken` failed with `error`: the current session
    // when still usable, else the error.
    Session afterFailedRefresh(const std::string& refreshToken, std::exception_ptr error);
    Session exchangeCode(const std::string& code);
    Session implicitSession(const std::map<std::string, std::string>& params);
    std::string pkceQuery(Provider provider, const std::optional<std::string>& redirectTo,
                          const std::optional<std::string>& scopes, const QueryParams& extra,
                          const std::string& verifier, bool skipRedirect) const;
    void store(const Session& session, AuthChangeEvent event);
    // Caller holds mutex_: keeps the order of changes across all subscribers.
    void emitLocked(AuthChangeEvent event, const std::optional<Session>& session);

    std::shared_ptr<const ServiceContext> context_;
    std::optional<std::string> redirectToURL_;
    std::function<std::int64_t()> now_;

    mutable std::mutex mutex_;
    std::optional<Session> session_;
    std::uint64_t signOuts_ = 0;
    std::vector<std::weak_ptr<AuthStateChangeStream>> subscribers_;
    std::map<std::string, std::shared_future<Session>> refreshes_;
    // Where refresh requests run: kept between refreshes, since a thread
    // started for each one cost its caller more than the hand-over to a
    // waiting one. Stopped first in the destructor, which so waits for the
    // requests still out.
    RequestWorkers refreshWorkers_;
    // The back-off after a refused or failed refresh: no request before
    // refreshNotBefore_ (seconds since 1970); callers meanwhile get
    // refreshBackoffError_.
    int refreshFailures_ = 0;
    std::int64_t refreshNotBefore_ = 0;
    std::exception_ptr refreshBackoffError_;
    // The last refresh this client made: {spent token, token it got}.
    std::optional<std::pair<std::string, std::string>> lastRotation_;
    std::optional<std::string> codeVerifier_;
};

}  // namespace supabase
