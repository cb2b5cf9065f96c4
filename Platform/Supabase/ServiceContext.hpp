#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Supabase/HttpTransport.hpp"
#include "Supabase/SupabaseLogger.hpp"

namespace supabase {

// Replaces (case-insensitively) or adds a header.
void setHeader(HttpHeaders& headers, const std::string& name, std::string value);

// What every service of the client shares to send a request (internal): its
// root URL, the key, the default headers, the transport and the logger.
struct ServiceContext {
    std::string baseURL;
    std::string apiKey;
    HttpHeaders defaultHeaders;
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<SupabaseLogger> logger;
    std::chrono::milliseconds timeout{};
    std::string system;
    // The Authorization bearer of requests made as the signed-in user: the
    // session's access token, else the key.
    std::function<std::string()> bearer;

    std::string url(std::string_view path) const;

    // Adds the default headers, `apikey` and `Authorization: Bearer` (with
    // `bearerToken`, else bearer()), then the request's own headers; bounds it
    // by `timeout` (or `timeoutOverride`); logs the exchange without secrets.
    // Throws TransportError.
    HttpResponse send(HttpRequest request, const std::optional<std::string>& bearerToken = std::nullopt,
                      std::optional<std::chrono::milliseconds> timeoutOverride = std::nullopt) const;

    void log(SupabaseLogLevel level, const std::string& message) const;
};

}  // namespace supabase
