#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Supabase/Base64URL.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "Supabase/SupabaseLogger.hpp"
#include "support/FakeHttpTransport.hpp"

namespace supabasetest {

// Keeps every line the client logs, for the secret scans.
class CapturingLogger : public supabase::SupabaseLogger {
public:
    void log(const supabase::SupabaseLogMessage& message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(message.system + ": " + message.message);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An unsigned JWT with the given claims: the client reads claims without
// verifying them.
inline std::string makeJwt(const nlohmann::json& claims) {
    return supabase::base64url::encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           supabase::base64url::encode(claims.dump()) + ".c2lnbmF0dXJl";
}

inline nlohmann::json userJson(const std::string& id = "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d", bool anonymous = true) {
    return {{"id", id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", ""},
            {"is_anonymous", anonymous},
            {"app_metadata", nlohmann::json::object()},
            {"user_metadata", {{"platform", "linux"}}},
            {"identities", nlohmann::json::array()},
            {"created_at", "2024-01-01T00:00:00Z"},
            {"updated_at", "2024-01-01T00:00:00Z"}};
}

inline nlohmann::json sessionJson(const std::string& accessToken, const std::string& refreshToken,
                                  std::int64_t expiresAt, bool anonymous = true) {
    return {{"access_token", accessToken}, {"token_type", "bearer"},     {"expires_in", 3600},
            {"expires_at", expiresAt},     {"refresh_token", refreshToken}, {"user", userJson("0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d", anonymous)}};
}

constexpr const char* kBaseURL = "http://127.0.0.1:54321/";
constexpr const char* kKey = "anon-key-7f3a9c1e5b";
constexpr std::int64_t kNow = 1'700'000'000;

// The AuthError `call` throws; a test failure when it throws none.
template <typename Call>
supabase::AuthError authErrorOf(Call&& call) {
    try {
        call();
    } catch (const supabase::AuthError& error) {
        return error;
    }
    ADD_FAILURE() << "no AuthError thrown";
    return supabase::AuthError::sessionMissing();
}

// A client on a fake transport with a settable clock.
struct FakeBackend {
    std::shared_ptr<vctest::FakeHttpTransport> transport = std::make_shared<vctest::FakeHttpTransport>();
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(kNow);
    std::unique_ptr<supabase::SupabaseClient> client;

    explicit FakeBackend(supabase::SupabaseClientOptions options = {}) {
        options.global.transport = transport;
        options.global.logger = logger;
        options.auth.now = [clock = clock] { return clock->load(); };
        client = std::make_unique<supabase::SupabaseClient>(kBaseURL, kKey, options);
    }

    supabase::AuthClient& auth() { return client->auth(); }

    // Signs in anonymously with a session that expires in an hour.
    supabase::Session signIn(const std::string& access = "access-1", const std::string& refresh = "refresh-1") {
        transport->respond("POST", "/auth/v1/signup", 200, sessionJson(access, refresh, *clock + 3600));
        return auth().signInAnonymously();
    }
};

}  // namespace supabasetest
