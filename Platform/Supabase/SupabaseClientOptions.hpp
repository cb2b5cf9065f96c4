#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Supabase/HttpTransport.hpp"
#include "Supabase/SupabaseLogger.hpp"

namespace supabase {

enum class RealtimeProtocolVersion { v1, v2 };

// Realtime settings. No realtime channel is opened by this client; the values
// are kept so that callers configure and read them as they would elsewhere.
struct RealtimeClientOptions {
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(25);
    std::chrono::milliseconds reconnectDelay = std::chrono::seconds(7);
    std::chrono::milliseconds timeoutInterval = std::chrono::seconds(10);
    bool disconnectOnSessionLoss = true;
    bool connectOnSubscribe = true;
    int maxRetryAttempts = 5;
    std::optional<std::chrono::milliseconds> disconnectOnEmptyChannelsAfter = std::chrono::seconds(50);
    RealtimeProtocolVersion protocolVersion = RealtimeProtocolVersion::v1;
    std::optional<std::string> logLevel;
};

struct SupabaseClientOptions {
    struct DatabaseOptions {
        // The schema REST requests address unless schema(_) picks another.
        std::string schema = "public";
    };

    struct AuthOptions {
        // The redirect of OAuth flows when the call names none.
        std::optional<std::string> redirectToURL;
        // The wall clock, in seconds since 1970; tests inject their own.
        std::function<std::int64_t()> now;
    };

    struct GlobalOptions {
        // Sent with every request; the client's own apikey and Authorization
        // headers take precedence over these.
        std::map<std::string, std::string> headers;
        // Null: a CurlHttpTransport.
        std::shared_ptr<HttpTransport> transport;
        std::shared_ptr<SupabaseLogger> logger;
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    };

    DatabaseOptions db;
    AuthOptions auth;
    GlobalOptions global;
    RealtimeClientOptions realtime;
};

}  // namespace supabase
