/*
 * Wraps the HTTP steps that the backend tests repeat, from a plain sign-up to a whole provider
 * sign-in. In that sign-in a Pkce pair gives authorizePath() its challenge, followRedirects()
 * walks to the app's callback, urlParams() picks out the code, and exchange() trades it and the
 * verifier for a session. Helpers that return a Result leave all checks to the caller, while those
 * that return a session go through answered() and throw when no response came.
 */
#pragma once

// Raw-HTTP helpers shared by the local backend's tests.

#include "support/DevBackend.hpp"
#include "tools/devbackend/Crypto.hpp"
#include "tools/devbackend/Jwt.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <string>

namespace vctest::backend {

inline httplib::Client client(DevBackend& backend, bool withApiKey = true) {
    httplib::Client c(backend.url());
    c.set_connection_timeout(5);
    // Both timeouts are in seconds, so a backend that stays silent fails the test instead of
    // hanging it.
    c.set_read_timeout(10);
    if (withApiKey) c.set_default_headers({{"apikey", backend.anonKey()}});
    return c;
}

// The answer; without one, the calling test fails here. Helpers that return
// a value cannot ASSERT, so they throw, which the test runner reports as a
// failure of the test that called them.
inline const httplib::Response& answered(const httplib::Result& result, const std::string& what) {
    if (!result) throw std::runtime_error(what + ": no answer (" + httplib::to_string(result.error()) + ")");
    return *result;
}

// Gives null for a missing or empty answer and a discarded value for text that is not JSON,
// without throwing. Looking up a key in that null gives null again, so a comparison fails as an
// ordinary check.
inline nlohmann::json body(const httplib::Result& result) {
    if (!result || result->body.empty()) return nullptr;
    return nlohmann::json::parse(result->body, nullptr, false);
}

inline httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

inline nlohmann::json signUp(DevBackend& backend, const nlohmann::json& data = nlohmann::json::object()) {
    auto c = client(backend);
    auto result = c.Post("/auth/v1/signup", nlohmann::json{{"data", data}}.dump(), "application/json");
    const auto& answer = answered(result, "sign-up");
    // EXPECT records the failure and carries on, so an error answer is still parsed and returned
    // to the caller.
    EXPECT_EQ(answer.status, 200) << answer.body;
    return nlohmann::json::parse(answer.body);
}

inline httplib::Result refresh(DevBackend& backend, const std::string& refreshToken, httplib::Headers headers = {}) {
    auto c = client(backend);
    return c.Post("/auth/v1/token?grant_type=refresh_token", headers,
                  nlohmann::json{{"refresh_token", refreshToken}}.dump(), "application/json");
}

inline nlohmann::json claims(const std::string& token) {
    auto first = token.find('.');
    auto second = token.find('.', first + 1);
    std::string payload;
    EXPECT_TRUE(devbackend::crypto::base64UrlDecode(token.substr(first + 1, second - first - 1), payload));
    return nlohmann::json::parse(payload);
}

// The parameters of a URL's query ("?…") or fragment ("#…").
inline std::map<std::string, std::string> urlParams(const std::string& url, char marker) {
    std::map<std::string, std::string> out;
    auto start = url.find(marker);
    if (start == std::string::npos) return out;
    // A query stops where a fragment begins, and a fragment runs to the end: x?a=1#b=2 gives a=1
    // for '?' and b=2 for '#'.
    auto end = marker == '?' ? url.find('#', start) : std::string::npos;
    auto text = url.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    httplib::Params params;
    httplib::detail::parse_query_text(text, params);
    for (auto& [k, v] : params) out[k] = v;
    return out;
}

// Follows the backend's redirects (as a browser would) until one leaves its
// auth service; returns that last Location.
inline std::string followRedirects(DevBackend& backend, std::string url) {
    auto c = client(backend, false);
    for (int hop = 0; hop < 10; ++hop) {
        // rfind at position 0 tests for a prefix. The check comes before the request, so the app's
        // callback URL is returned and not fetched.
        if (url.rfind(backend.url() + "/auth/v1/", 0) != 0) return url;
        auto result = c.Get(url.substr(backend.url().size()));
        if (!result || (result->status != 302 && result->status != 303)) {
            ADD_FAILURE() << "no redirect from " << url << ": " << (result ? result->body : "no answer");
            return {};
        }
        url = result->get_header_value("Location");
    }
    ADD_FAILURE() << "too many redirects";
    return {};
}

// The challenge is computed from the verifier, and members are initialised in the order they are
// declared, so verifier must stay first.
struct Pkce {
    std::string verifier = devbackend::crypto::randomToken(48);
    std::string challenge = devbackend::crypto::base64UrlEncode(devbackend::crypto::sha256(verifier));
};

inline const std::string kAppCallback = "co.velora.user-management://login-callback/";

inline std::string authorizePath(const std::string& provider, const Pkce& pkce,
                                 const std::string& redirectTo = kAppCallback) {
    // The target is encoded because it may carry a query of its own, whose & would otherwise split
    // this one.
    return "/auth/v1/authorize?provider=" + provider + "&redirect_to=" + httplib::detail::encode_query_param(redirectTo) +
           "&code_challenge=" + pkce.challenge + "&code_challenge_method=s256";
}

inline httplib::Result exchange(DevBackend& backend, const std::string& code, const std::string& verifier) {
    auto c = client(backend);
    return c.Post("/auth/v1/token?grant_type=pkce",
                  nlohmann::json{{"auth_code", code}, {"code_verifier", verifier}}.dump(), "application/json");
}

// A complete PKCE sign-in with the given provider identity; returns the session.
inline nlohmann::json signInWithProvider(DevBackend& backend, const std::string& provider, const std::string& subject,
                                         const std::string& email) {
    // Must come before the redirects, as the simulated provider answers during them.
    backend.setNextProviderIdentity(provider, subject, email);
    Pkce pkce;
    auto landing = followRedirects(backend, backend.url() + authorizePath(provider, pkce));
    auto code = urlParams(landing, '?')["code"];
    EXPECT_FALSE(code.empty()) << landing;
    auto result = exchange(backend, code, pkce.verifier);
    const auto& answer = answered(result, "code exchange");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return nlohmann::json::parse(answer.body);
}

}  // namespace vctest::backend
