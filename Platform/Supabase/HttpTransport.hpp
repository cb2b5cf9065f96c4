#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Error.hpp"

namespace supabase {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of header `name` (case-insensitive), if any.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // The whole exchange, connection included, must finish within this.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
};

// The exchange did not produce a response. Its text names the method and the
// URL without query or fragment, never a header or body.
class TransportError : public foundation::Error {
public:
    enum class Kind { cannotConnect, timedOut, connectionLost, tlsFailure, invalidRequest, other };

    TransportError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    std::string description() const override;
    std::string localizedDescription() const override;

private:
    Kind kind_;
    std::string detail_;
};

// Sends one request and returns the response as received, whatever its status;
// redirects are not followed. Throws TransportError when no response arrives.
// Implementations are safe to call from many threads at once.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

}  // namespace supabase
