/*
 * Drives OAuth sign-in, identity linking and callback handling of the auth client against a
 * scripted fake transport. Each test registers routes on a FakeBackend, calls the client, then
 * inspects the returned session or error, the recorded requests or the emitted events. The PKCE
 * tests share one path: a code challenge goes out in the authorize query, a callback URL brings
 * back a code, and the token route hands out a session only if the verifier sent with that code
 * hashes to the challenge. A route has to be registered before the client call that reaches it.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"
#include "AuthenticationServices/WebAuthenticationSession.hpp"
#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "ClientTestSupport.hpp"
#include "Supabase/Pkce.hpp"
#include "Foundation/URL.hpp"

namespace {

using namespace supabasetest;
using supabase::AuthChangeEvent;
using supabase::AuthError;
using supabase::HttpRequest;
using supabase::HttpResponse;
using supabase::Provider;
using vctest::FakeHttpTransport;

// The trailing slash belongs to the value: redirect_to is compared with this exact string, and
// tests append "?code=" or "#" straight after it.
constexpr const char* kCallback = "co.velora.user-management://login-callback/";

// The URL must parse, because the result is dereferenced without a check. An item without a value
// becomes an empty string and a repeated name keeps its last value. Reading an absent name with []
// also gives an empty string, so a missing parameter shows up as a failed comparison.
std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> items;
    for (auto& item : foundation::URL::parse(url)->queryItems()) items[item.name] = item.value.value_or("");
    return items;
}

// The location may be absolute or relative. The sign-in test uses both, so the client has to
// resolve the relative one against the page that sent it.
HttpResponse redirect(const std::string& location) { return HttpResponse{302, {{"Location", location}}, ""}; }

// The backend's half of a PKCE flow: remembers the challenge it was given and
// accepts only the verifier that matches it.
struct PkceBackend {
    // Held by reference, so the FakeBackend has to be declared before this object and outlive it.
    FakeBackend& backend;
    // Empty until a test's authorize route stores the value from the query. A real challenge has
    // 43 characters, so no verifier matches before that.
    std::string challenge;

    // The handler captures this, so the object must stay alive and at the same address for as long
    // as the client can reach the token route.
    explicit PkceBackend(FakeBackend& b) : backend(b) {
        backend.transport->on("POST", "/auth/v1/token", [this](const HttpRequest& request) {
            auto body = nlohmann::json::parse(request.body);
            // The checks run left to right, so the verifier is read only for a pkce grant with the
            // expected code. A missing code_verifier makes get<std::string>() throw instead of
            // producing the 400 answer.
            if (request.url.find("grant_type=pkce") == std::string::npos || body["auth_code"] != "code-1" ||
                supabase::pkce::codeChallenge(body["code_verifier"].get<std::string>()) != challenge) {
                return FakeHttpTransport::json(400, {{"code", "bad_code_verifier"}, {"message", "bad verifier"}});
            }
            // The sign-in test relies on this session describing a user who is not anonymous.
            return FakeHttpTransport::json(200, sessionJson("access-oauth", "refresh-oauth", kNow + 3600, false));
        });
    }
};

TEST(OAuthTest, SignInFollowsTheProviderRedirectsAndExchangesTheCode) {
    FakeBackend backend;
    PkceBackend pkce(backend);
    // Subscribed before signing in, which is why the events collected at the end start with
    // initialSession.
    auto events = backend.auth().authStateChanges();
    backend.transport->on("GET", "/auth/v1/authorize", [&](const HttpRequest& request) {
        // The challenge has to be stored now, because the token route compares against it once the
        // redirects have run their course.
        pkce.challenge = queryOf(request.url)["code_challenge"];
        return redirect("http://127.0.0.1:54321/provider/authorize?state=s1");
    });
    backend.transport->on("GET", "/provider/authorize",
                          [](const HttpRequest&) { return redirect("/auth/v1/callback?state=s1"); });
    // A redirect to the callback's own scheme ends the chain. The client does not fetch it but
    // takes code-1 from its query and posts that to the token route.
    backend.transport->on("GET", "/auth/v1/callback",
                          [](const HttpRequest&) { return redirect(std::string(kCallback) + "?code=code-1"); });

    auto session = backend.auth().signInWithOAuth(Provider::google, std::string(kCallback));

    EXPECT_EQ(session.accessToken, "access-oauth");
    EXPECT_FALSE(session.user.isAnonymous);
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-oauth");
    auto authorize = backend.transport->requestsTo("GET", "/auth/v1/authorize").at(0);
    auto query = queryOf(authorize.url);
    EXPECT_EQ(query["provider"], "google");
    EXPECT_EQ(query["redirect_to"], kCallback);
    EXPECT_EQ(query["code_challenge_method"], "s256");
    // The s256 method hashes to 32 bytes, or 256 bits. Base64url packs 6 bits into a character,
    // which gives 43 characters without padding.
    EXPECT_EQ(query["code_challenge"].size(), 43u);
    // The page is fetched like a browser would: no key, no token.
    for (const auto& path : {"/auth/v1/authorize", "/provider/authorize", "/auth/v1/callback"}) {
        auto page = backend.transport->requestsTo("GET", path).at(0);
        EXPECT_FALSE(supabase::headerValue(page.headers, "apikey")) << path;
        EXPECT_FALSE(supabase::headerValue(page.headers, "Authorization")) << path;
    }
    // tryNext() comes back empty once the queue is drained, so the loop ends without waiting for
    // further events.
    std::vector<AuthChangeEvent> seen;
    while (auto change = events->tryNext()) seen.push_back(change->event);
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn}));
}

TEST(OAuthTest, SignInUsesTheConfiguredRedirectAndRefusesWithoutAScheme) {
    supabase::SupabaseClientOptions options;
    options.auth.redirectToURL = kCallback;
    FakeBackend configured(options);
    // A 400 page has no Location to follow, so the web session stops here with the page's status
    // instead of reaching the callback.
    configured.transport->respond("GET", "/auth/v1/authorize", 400, {{"code", "validation_failed"}, {"message", "Unsupported provider"}});
    try {
        configured.auth().signInWithOAuth(Provider::apple);
        // The redirect argument is left out, so the value from the options is used, as the
        // redirect_to check below confirms.
        FAIL() << "expected the page to stop";
    } catch (const authservices::WebAuthenticationNavigationError& error) {
        EXPECT_EQ(error.kind(), authservices::WebAuthenticationNavigationError::Kind::pageWithoutRedirect);
        EXPECT_EQ(error.status(), 400);
    }
    EXPECT_EQ(queryOf(configured.transport->requests().at(0).url)["redirect_to"], kCallback);

    // Default options carry no redirect, so there is no scheme by which the end of the flow could
    // be recognised. The string "login-callback" fails in the same way because it has no scheme
    // either.
    FakeBackend bare;
    EXPECT_EQ(authErrorOf([&] { bare.auth().signInWithOAuth(Provider::apple); }).kind(),
              AuthError::Kind::invalidRedirectScheme);
    EXPECT_EQ(authErrorOf([&] { bare.auth().signInWithOAuth(Provider::apple, std::string("login-callback")); }).kind(),
              AuthError::Kind::invalidRedirectScheme);
    // Both refusals come before the first request, so a missing scheme costs no round trip.
    EXPECT_TRUE(bare.transport->requests().empty());
}

TEST(OAuthTest, CancellingTheWebSessionThrowsItsCancelledError) {
    FakeBackend backend;
    // Guards arrived and release. One condition variable serves both directions, so each wait has
    // its own predicate and the notifications go to all waiters.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool release = false;
    // Holds the page open until the test releases it, so the cancellation is certain to land in
    // the middle of a load. Waiting gives up the mutex, which lets the test thread read arrived
    // and later set release.
    backend.transport->on("GET", "/auth/v1/authorize", [&](const HttpRequest&) {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return redirect(std::string(kCallback) + "?code=code-1");
    });
    // Written on the sign-in thread and read on the test thread, hence atomic. The load below
    // counts on the callback having run before the authorize page is requested.
    std::atomic<authservices::WebAuthenticationSession*> web{nullptr};
    auto signIn = std::async(std::launch::async, [&] {
        return backend.auth().signInWithOAuth(Provider::google, std::string(kCallback), std::nullopt, {},
                                              [&](authservices::WebAuthenticationSession& session) { web = &session; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return arrived; });
    }
    web.load()->cancel();
    {
        // The page answering late must not matter: the session already ended.
        std::lock_guard lock(mutex);
        // Set only after cancel(), so the redirect with its code arrives when the session is
        // already over. Without it the handler would wait forever.
        release = true;
        changed.notify_all();
    }
    try {
        // get() rethrows the exception of the sign-in thread here, where it can be caught.
        signIn.get();
        FAIL() << "expected a cancellation";
    } catch (const authservices::WebAuthenticationSessionError& error) {
        EXPECT_EQ(error.code(), 1);
    }
    // The late redirect did carry code-1, yet it must not be exchanged and no session may appear.
    EXPECT_TRUE(backend.transport->requestsTo("POST", "/auth/v1/token").empty());
    EXPECT_FALSE(backend.auth().currentSession());
}

TEST(OAuthTest, LinkIdentityURLNeedsASessionAndCarriesTheChallenge) {
    FakeBackend backend;
    EXPECT_EQ(authErrorOf([&] { backend.auth().getLinkIdentityURL(Provider::apple, std::string(kCallback)); }).kind(),
              AuthError::Kind::sessionMissing);

    // Signing in comes after the first call, which has to fail for want of a session.
    backend.signIn();
    PkceBackend pkce(backend);
    // Unlike the sign-in page, this endpoint answers with JSON holding the next address, matching
    // skip_http_redirect=true in the query. The client returns that address to the caller and does
    // not follow it.
    backend.transport->on("GET", "/auth/v1/user/identities/authorize", [&](const HttpRequest& request) {
        pkce.challenge = queryOf(request.url)["code_challenge"];
        return FakeHttpTransport::json(200, {{"url", "http://127.0.0.1:54321/provider/authorize?state=s2"}});
    });
    auto response = backend.auth().getLinkIdentityURL(Provider::apple, std::string(kCallback));

    EXPECT_EQ(response.url, "http://127.0.0.1:54321/provider/authorize?state=s2");
    EXPECT_EQ(response.provider, Provider::apple);
    auto sent = backend.transport->requestsTo("GET", "/auth/v1/user/identities/authorize").at(0);
    EXPECT_EQ(supabase::headerValue(sent.headers, "Authorization"), "Bearer access-1");
    auto query = queryOf(sent.url);
    EXPECT_EQ(query["skip_http_redirect"], "true");
    EXPECT_EQ(query["provider"], "apple");
    EXPECT_EQ(query["redirect_to"], kCallback);

    // Completes the flow begun by getLinkIdentityURL(). The client must have kept the verifier
    // from that call, since the token route refuses one that does not hash to the captured
    // challenge.
    auto linked = backend.auth().session(std::string(kCallback) + "?code=code-1");
    EXPECT_EQ(linked.accessToken, "access-oauth");
}

TEST(OAuthTest, LinkIdentityResponseWithoutAURLIsMissingURL) {
    FakeBackend backend;
    backend.signIn();
    // The status is a success, so the error can only come from the absent url field.
    backend.transport->respond("GET", "/auth/v1/user/identities/authorize", 200, nlohmann::json::object());
    EXPECT_EQ(authErrorOf([&] { backend.auth().getLinkIdentityURL(Provider::google); }).kind(), AuthError::Kind::missingURL);
}

TEST(OAuthTest, CallbackURLsBecomeTheirErrorKinds) {
    struct Case {
        const char* name;
        std::string url;
        AuthError::Kind kind;
        std::optional<std::string> error;
        std::optional<std::string> code;
        std::string message;
    };
    const std::string base = kCallback;
    // Both "+" and "%20" decode to a space in descriptions. An error may sit in the query, the
    // fragment or both, and the doubled one still gives a single message. Without a description a
    // fixed text takes its place. An access_token in the fragment selects the implicit kind, and
    // leaving out refresh_token makes that URL invalid.
    const std::vector<Case> cases = {
        {"already linked, query and fragment",
         base + "?error=server_error&error_code=identity_already_exists&error_description=Identity+is+already+linked#error=server_error&error_code=identity_already_exists&error_description=Identity+is+already+linked&sb=",
         AuthError::Kind::pkceGrantCodeExchange, "server_error", "identity_already_exists", "Identity is already linked"},
        {"provider error without code, fragment only", base + "#error=access_denied&error_description=User%20denied",
         AuthError::Kind::pkceGrantCodeExchange, "access_denied", std::nullopt, "User denied"},
        {"error without description", base + "?error=server_error", AuthError::Kind::pkceGrantCodeExchange,
         "server_error", std::nullopt, "Error in URL with unspecified error_description."},
        {"neither code nor tokens", base + "?state=x", AuthError::Kind::pkceGrantCodeExchange, std::nullopt,
         std::nullopt, "Not a valid PKCE flow URL."},
        {"implicit without refresh token", base + "#access_token=a&expires_in=3600&token_type=bearer",
         AuthError::Kind::implicitGrantRedirect, std::nullopt, std::nullopt, "Not a valid implicit grant flow URL."},
        {"code without a started flow", base + "?code=code-1", AuthError::Kind::pkceGrantCodeExchange, std::nullopt,
         std::nullopt, "No code verifier: the flow was not started by this client."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend for each case means no verifier is pending, which is what makes the last
        // case fail.
        FakeBackend backend;
        auto error = authErrorOf([&] { backend.auth().session(c.url); });
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.error(), c.error);
        EXPECT_EQ(error.errorCode(), c.code);
        EXPECT_EQ(error.message(), c.message);
        // The URL alone decides each of these outcomes, so nothing is sent.
        EXPECT_TRUE(backend.transport->requests().empty());
    }
}

TEST(OAuthTest, ImplicitGrantCallbackFetchesTheUser) {
    FakeBackend backend;
    backend.transport->respond("GET", "/auth/v1/user", 200, userJson());
    auto events = backend.auth().authStateChanges();
    // The callback carries tokens but no user, so the client asks /user with the new token before
    // it can build the session.
    auto session = backend.auth().session(std::string(kCallback) +
                                          "#access_token=tok&expires_in=600&refresh_token=ref&token_type=bearer&type=recovery");
    EXPECT_EQ(session.accessToken, "tok");
    // expires_in is relative: 600 seconds are added to the backend's clock, which stands at kNow.
    EXPECT_EQ(session.expiresAt, kNow + 600);
    EXPECT_EQ(supabase::headerValue(backend.transport->requests().at(0).headers, "Authorization"), "Bearer tok");
    std::vector<AuthChangeEvent> seen;
    while (auto change = events->tryNext()) seen.push_back(change->event);
    // type=recovery adds passwordRecovery after signedIn and does not replace it.
    EXPECT_EQ(seen, (std::vector{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn,
                                 AuthChangeEvent::passwordRecovery}));
}

TEST(OAuthTest, AFailedExchangeKeepsTheCurrentSession) {
    FakeBackend backend;
    backend.signIn();
    PkceBackend pkce(backend);
    backend.transport->respond("GET", "/auth/v1/user/identities/authorize", 200, {{"url", "http://127.0.0.1:1/p"}});
    // Called for its side effect: it leaves a verifier behind, so the callback below gets as far
    // as the token request.
    backend.auth().getLinkIdentityURL(Provider::google);
    // No hash equals this text, so the token route answers 400 and the session from signIn() has
    // to survive.
    pkce.challenge = "not-the-one";
    auto error = authErrorOf([&] { backend.auth().session(std::string(kCallback) + "?code=code-1"); });
    EXPECT_EQ(error.errorCode(), "bad_code_verifier");
    EXPECT_EQ(backend.auth().currentSession()->accessToken, "access-1");
}

}  // namespace
