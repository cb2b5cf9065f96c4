/*
 * Completes, sends and logs one HTTP request on behalf of the services. Headers are laid down in
 * layers through setHeader(), so a later layer overrides an earlier one whatever its letter case.
 * The transport then runs with the chosen timeout, and the outcome is logged under a redacted URL.
 */
#include "Supabase/ServiceContext.hpp"

#include <chrono>

#include "Foundation/URL.hpp"
#include "Supabase/Redaction.hpp"
#include "Supabase/URLCoding.hpp"

namespace supabase {

void setHeader(HttpHeaders& headers, const std::string& name, std::string value) {
    // The first match gets the new value in place and keeps the spelling of its name; without a
    // match the header is appended.
    for (auto& [key, existing] : headers) {
        if (foundation::equalsIgnoringASCIICase(key, name)) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(name, std::move(value));
}

std::string ServiceContext::url(std::string_view path) const { return url::join(baseURL, path); }

HttpResponse ServiceContext::send(HttpRequest request, const std::optional<std::string>& bearerToken,
                                  std::optional<std::chrono::milliseconds> timeoutOverride) const {
    HttpHeaders headers = defaultHeaders;
    setHeader(headers, "apikey", apiKey);
    // An explicit token wins, then the bearer callback if one is set, then the API key.
    setHeader(headers, "Authorization", "Bearer " + (bearerToken ? *bearerToken : bearer ? bearer() : apiKey));
    // These come last so that a request can override the defaults, and even apikey or
    // Authorization.
    for (auto& [name, value] : request.headers) {
        setHeader(headers, name, std::move(value));
    }
    request.headers = std::move(headers);
    request.timeout = timeoutOverride.value_or(timeout);
    const std::string where = request.method + " " + redaction::url(request.url);
    auto started = std::chrono::steady_clock::now();
    try {
        HttpResponse response = transport->send(request);
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // An HTTP error status is still a normal return: a 404 is logged as a warning and handed
        // back, and the caller decides what to throw.
        log(response.status >= 400 ? SupabaseLogLevel::warning : SupabaseLogLevel::debug,
            where + " -> " + std::to_string(response.status) + " (" + std::to_string(elapsed.count()) + " ms)");
        return response;
    } catch (const TransportError& error) {
        log(SupabaseLogLevel::error, where + " failed: " + error.description());
        // A bare throw passes on the same exception object, so a derived type is kept.
        throw;
    }
}

void ServiceContext::log(SupabaseLogLevel level, const std::string& message) const {
    if (logger) {
        logger->log(SupabaseLogMessage{level, system, message});
    }
}

}  // namespace supabase
