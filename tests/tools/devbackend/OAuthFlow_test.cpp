/*
 * Drives provider sign-in over HTTP: from the authorize route through the simulated provider and
 * the callback to the app's URL, and on to the exchange of the code for a session. What the
 * provider answers is chosen with setNextProviderIdentity() or setNextProviderError(), which
 * therefore come before the redirects. Outcomes are read from the URL where followRedirects()
 * stops, since that is what an app would receive. Other tests cover where the flow can turn off:
 * linking, bad parameters, redirect targets, unknown state, the implicit flow and logout scopes.
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

TEST(DevBackendOAuth, PkceSignInRunsThroughProviderAndCallbackToTheApp) {
    DevBackend backend;
    backend.setNextProviderIdentity("google", "google-sub-1", "ann@example.com");
    Pkce pkce;
    auto c = client(backend, false);
    // The first hop is made by hand to see that it leads to the simulated provider;
    // followRedirects() then carries on from that page.
    auto authorize = c.Get(authorizePath("google", pkce));
    ASSERT_TRUE(authorize);
    ASSERT_EQ(authorize->status, 302);
    auto providerPage = authorize->get_header_value("Location");
    EXPECT_EQ(providerPage.rfind(backend.url() + "/auth/v1/sim/google/authorize?", 0), 0u) << providerPage;

    auto landing = followRedirects(backend, providerPage);
    ASSERT_EQ(landing.rfind(kAppCallback + "?code=", 0), 0u) << landing;
    auto code = urlParams(landing, '?')["code"];

    auto result = exchange(backend, code, pkce.verifier);
    ASSERT_EQ(result->status, 200) << result->body;
    auto session = body(result);
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_TRUE(session["provider_token"].is_string());
    const auto& user = session["user"];
    EXPECT_EQ(user["is_anonymous"], false);
    EXPECT_EQ(user["email"], "ann@example.com");
    EXPECT_EQ(user["app_metadata"]["provider"], "google");
    ASSERT_EQ(user["identities"].size(), 1u);
    EXPECT_EQ(user["identities"][0]["id"], "google-sub-1");
    for (auto key : {"identity_id", "user_id", "provider", "identity_data"}) {
        EXPECT_TRUE(user["identities"][0].contains(key)) << key;
    }
    auto c2 = claims(session["access_token"]);
    // The amr claim records how the session began: oauth here, where signUp() gives anonymous.
    EXPECT_EQ(c2["amr"][0]["method"], "oauth");
    EXPECT_EQ(c2["email"], "ann@example.com");

    // The same identity signs in to the same user again.
    auto again = signInWithProvider(backend, "google", "google-sub-1", "ann@example.com");
    EXPECT_EQ(again["user"]["id"], user["id"]);
}

TEST(DevBackendOAuth, CodeExchangeChecksVerifierSingleUseAndExpiry) {
    DevBackend backend;
    Pkce pkce;
    auto code = urlParams(followRedirects(backend, backend.url() + authorizePath("apple", pkce)), '?')["code"];
    ASSERT_FALSE(code.empty());

    // A fresh Pkce supplies a well-formed verifier that belongs to another challenge. Failed
    // attempts must not use up the code, which is why the same code still succeeds further down
    // with the right verifier.
    auto wrong = exchange(backend, code, Pkce().verifier);
    EXPECT_EQ(wrong->status, 400);
    EXPECT_EQ(body(wrong)["error_code"], "bad_code_verifier");
    auto empty = exchange(backend, code, "");
    EXPECT_EQ(empty->status, 400);
    EXPECT_EQ(body(empty)["error_code"], "validation_failed");

    EXPECT_EQ(exchange(backend, code, pkce.verifier)->status, 200);
    // Success uses the code up, so even the right verifier now finds nothing.
    auto reused = exchange(backend, code, pkce.verifier);
    EXPECT_EQ(reused->status, 404);
    EXPECT_EQ(body(reused)["error_code"], "flow_state_not_found");

    Pkce late;
    auto lateCode = urlParams(followRedirects(backend, backend.url() + authorizePath("apple", late)), '?')["code"];
    // This code was never exchanged, so after 301 seconds it is reported as expired with 422,
    // unlike the used one, which is not found and gives 404.
    backend.advanceClock(301);
    auto expired = exchange(backend, lateCode, late.verifier);
    EXPECT_EQ(expired->status, 422);
    EXPECT_EQ(body(expired)["error_code"], "flow_state_expired");
}

TEST(DevBackendOAuth, LinkingAnIdentityKeepsTheUserAndEndsAnonymity) {
    DevBackend backend;
    auto anonymous = signUp(backend);
    backend.setNextProviderIdentity("apple", "apple-sub-7", "bee@example.com");
    Pkce pkce;
    auto c = client(backend);
    // With skip_http_redirect=true the route answers 200 and puts the URL in a JSON body. An app
    // can so send its bearer token here and open the URL in a browser that does not have the
    // token.
    auto link = c.Get("/auth/v1/user/identities/authorize?provider=apple&skip_http_redirect=true&redirect_to=" +
                          httplib::detail::encode_query_param(kAppCallback) + "&code_challenge=" + pkce.challenge +
                          "&code_challenge_method=S256",
                      bearer(anonymous["access_token"]));
    ASSERT_EQ(link->status, 200) << link->body;
    auto landing = followRedirects(backend, body(link)["url"]);
    auto code = urlParams(landing, '?')["code"];
    ASSERT_FALSE(code.empty()) << landing;

    auto session = body(exchange(backend, code, pkce.verifier));
    // Linking turns the anonymous user into a permanent one in place: the id stays, the email is
    // filled in, and the user count remains 1.
    EXPECT_EQ(session["user"]["id"], anonymous["user"]["id"]);
    EXPECT_EQ(session["user"]["is_anonymous"], false);
    EXPECT_EQ(claims(session["access_token"])["is_anonymous"], false);
    EXPECT_EQ(session["user"]["email"], "bee@example.com");
    EXPECT_EQ(backend.users().size(), 1u);

    // Without skip_http_redirect the same route answers with a redirect. The call after it still
    // sends the apikey but no bearer token, and is refused because there is no user to link to.
    auto redirecting = c.Get("/auth/v1/user/identities/authorize?provider=google", bearer(session["access_token"]));
    EXPECT_EQ(redirecting->status, 302);
    auto unauthenticated = c.Get("/auth/v1/user/identities/authorize?provider=google&skip_http_redirect=true");
    EXPECT_EQ(unauthenticated->status, 401);
}

TEST(DevBackendOAuth, IdentityLinkedElsewhereArrivesAsCallbackError) {
    DevBackend backend;
    auto owner = signInWithProvider(backend, "google", "shared-sub", "owner@example.com");
    auto other = signUp(backend);

    // The first pass links from a different user, the second from the identity's own user. Both
    // are refused with the same codes, and only the description tells them apart.
    for (const auto& [token, description] :
         {std::pair{other["access_token"].get<std::string>(), "Identity is already linked to another user"},
          std::pair{owner["access_token"].get<std::string>(), "Identity is already linked"}}) {
        // Set again on each pass, so that both runs meet the same identity.
        backend.setNextProviderIdentity("google", "shared-sub", "owner@example.com");
        auto c = client(backend);
        auto link = c.Get("/auth/v1/user/identities/authorize?provider=google&skip_http_redirect=true&redirect_to=" +
                              httplib::detail::encode_query_param(kAppCallback) + "&code_challenge=" + Pkce().challenge +
                              "&code_challenge_method=s256",
                          bearer(token));
        ASSERT_EQ(link->status, 200);
        auto landing = followRedirects(backend, body(link)["url"]);
        EXPECT_EQ(landing.rfind(kAppCallback, 0), 0u) << landing;
        // The error is present in the query and in the fragment alike, so an app can read
        // whichever part it handles.
        for (char part : {'?', '#'}) {
            auto params = urlParams(landing, part);
            EXPECT_EQ(params["error"], "server_error") << landing;
            EXPECT_EQ(params["error_code"], "identity_already_exists") << landing;
            EXPECT_EQ(params["error_description"], description) << landing;
        }
    }
    auto users = backend.users();
    ASSERT_EQ(users.size(), 2u);
    // Index 1 is the anonymous user, created after the owner. The refused link must leave it
    // anonymous and without identities.
    EXPECT_EQ(users[1]["is_anonymous"], true);
    EXPECT_EQ(users[1]["identities"].size(), 0u);
}

TEST(DevBackendOAuth, AuthorizeValidatesProviderAndPkceParameters) {
    DevBackend backend;
    Pkce pkce;
    // Each case breaks one thing, in turn: an unsupported provider, a challenge without its
    // method, a method without its challenge, a challenge that is too short, and an unknown
    // method.
    const std::string cases[] = {
        "/auth/v1/authorize?provider=github&code_challenge=" + pkce.challenge + "&code_challenge_method=s256",
        "/auth/v1/authorize?provider=google&code_challenge=" + pkce.challenge,
        "/auth/v1/authorize?provider=google&code_challenge_method=s256",
        "/auth/v1/authorize?provider=google&code_challenge=short&code_challenge_method=s256",
        "/auth/v1/authorize?provider=google&code_challenge=" + pkce.challenge + "&code_challenge_method=md5",
    };
    auto c = client(backend, false);
    for (const auto& path : cases) {
        auto result = c.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 400) << path;
        EXPECT_EQ(body(result)["error_code"], "validation_failed") << path;
    }
}

TEST(DevBackendOAuth, RedirectTargetsOutsideTheAllowListBecomeTheSiteUrl) {
    DevBackend backend;
    struct Case {
        std::string redirectTo;
        std::string landsOn;
    };
    // The second target begins like the app's callback but goes on where that has a slash, so
    // comparing without the slash would let it in. The third has a query already, so the code is
    // added with & and not with ?.
    const Case cases[] = {
        {"https://evil.example/cb", backend.url() + "/?code="},
        {"co.velora.user-management://login-callback.evil/", backend.url() + "/?code="},
        {"http://127.0.0.1:9/done?keep=1", "http://127.0.0.1:9/done?keep=1&code="},
        {kAppCallback, kAppCallback + "?code="},
    };
    for (const auto& tc : cases) {
        auto landing = followRedirects(backend, backend.url() + authorizePath("google", Pkce(), tc.redirectTo));
        // Only the start is compared, since the code at the end differs on each run.
        EXPECT_EQ(landing.rfind(tc.landsOn, 0), 0u) << tc.redirectTo << " -> " << landing;
    }
}

TEST(DevBackendOAuth, ProviderRefusalPassesThroughWithoutErrorCode) {
    DevBackend backend;
    backend.setNextProviderError("apple", "access_denied", "The user cancelled");
    auto landing = followRedirects(backend, backend.url() + authorizePath("apple", Pkce()));
    auto params = urlParams(landing, '?');
    EXPECT_EQ(params["error"], "access_denied");
    EXPECT_EQ(params["error_description"], "The user cancelled");
    // Errors from the provider carry no error_code, unlike the backend's own, such as
    // identity_already_exists. count() is used because looking a key up with [] would insert it.
    EXPECT_EQ(params.count("error_code"), 0u);
    EXPECT_EQ(params.count("code"), 0u);
}

TEST(DevBackendOAuth, CallbackWithUnknownStateGoesToTheSiteUrl) {
    DevBackend backend;
    auto c = client(backend, false);
    auto result = c.Get("/auth/v1/callback?state=forged&code=x");
    // A state that matches no flow has no redirect target to go with it, so the error is sent to
    // the site URL.
    ASSERT_EQ(result->status, 303);
    auto location = result->get_header_value("Location");
    EXPECT_EQ(location.rfind(backend.url() + "/?", 0), 0u);
    EXPECT_EQ(urlParams(location, '?')["error_code"], "bad_oauth_state");
}

TEST(DevBackendOAuth, ImplicitFlowPutsTheSessionInTheFragment) {
    DevBackend backend;
    // Leaving out the code challenge selects the implicit flow: the tokens arrive directly after
    // the # and no exchange follows.
    auto landing = followRedirects(
        backend, backend.url() + "/auth/v1/authorize?provider=google&redirect_to=" +
                     httplib::detail::encode_query_param(kAppCallback));
    auto fragment = urlParams(landing, '#');
    EXPECT_EQ(fragment["token_type"], "bearer");
    EXPECT_FALSE(fragment["access_token"].empty());
    EXPECT_FALSE(fragment["refresh_token"].empty());
    // Shows that the fragment holds a working session and not just filled-in fields.
    EXPECT_EQ(refresh(backend, fragment["refresh_token"])->status, 200);
}

TEST(DevBackendOAuth, LogoutScopesEndTheRightSessions) {
    DevBackend backend;
    // Signing in three times with one identity gives one user with three sessions, which the
    // scopes can then tell apart.
    auto a = signInWithProvider(backend, "google", "multi", "m@example.com");
    auto b = signInWithProvider(backend, "google", "multi", "m@example.com");
    auto d = signInWithProvider(backend, "google", "multi", "m@example.com");
    auto c = client(backend);

    // The scope others spares the session whose token is sent, so a can still refresh while b and
    // d cannot.
    ASSERT_EQ(c.Post("/auth/v1/logout?scope=others", bearer(a["access_token"]), "", "")->status, 204);
    EXPECT_EQ(refresh(backend, a["refresh_token"])->status, 200);
    EXPECT_EQ(refresh(backend, b["refresh_token"])->status, 400);
    EXPECT_EQ(refresh(backend, d["refresh_token"])->status, 400);

    auto e = signInWithProvider(backend, "google", "multi", "m@example.com");
    // The scope local ends just the session whose token is sent: e is refused afterwards and a
    // still works.
    ASSERT_EQ(c.Post("/auth/v1/logout?scope=local", bearer(e["access_token"]), "", "")->status, 204);
    EXPECT_EQ(c.Get("/auth/v1/user", bearer(e["access_token"]))->status, 403);
    // This is a's first access token, from before its refresh above. It is still accepted, because
    // the session behind it is alive.
    EXPECT_EQ(c.Get("/auth/v1/user", bearer(a["access_token"]))->status, 200);

    // With no scope given, the calling session is ended as well, so the token accepted a moment
    // ago now gets 403.
    ASSERT_EQ(c.Post("/auth/v1/logout", bearer(a["access_token"]), "", "")->status, 204);
    EXPECT_EQ(c.Get("/auth/v1/user", bearer(a["access_token"]))->status, 403);
}

}  // namespace
