#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devbackend {

// Which service a path belongs to decides the error body's shape.
enum class Family { auth, rest, storage, admin, other };
Family familyOf(const std::string& path);

// A handler's refusal, rendered in the shape of the route's family.
// `error` is the storage service's legacy error text (ignored elsewhere).
struct HttpFailure {
    int status;
    std::string code;
    std::string message;
    std::string error = {};
};

void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
void sendFailure(const httplib::Request& req, httplib::Response& res, Family family, const HttpFailure& failure);
void sendGatewayError(httplib::Response& res, int status, const std::string& message, const std::string& hint);

// The request body as JSON; throws HttpFailure (bad JSON, wrong type, nested
// too deep) in the family's vocabulary.
nlohmann::json parseJsonBody(const httplib::Request& req, Family family, bool requireObject = true);
// The same, for routes that answer a body that is not JSON in their own way:
// none then. A body nested too deep is refused all the same.
std::optional<nlohmann::json> parseJsonBodyIfAny(const httplib::Request& req, Family family);

// The parameters of the URL's query alone. httplib also folds form-encoded
// bodies into its params, which must neither steer a route nor reach the log.
httplib::Params queryParams(const std::string& target);

std::optional<std::string> bearerToken(const httplib::Request& req);
bool isLoopbackPeer(const std::string& address);

std::string urlEncode(std::string_view text);
std::string isoTime(std::int64_t unixSeconds);

}  // namespace devbackend
