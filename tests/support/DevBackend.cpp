/*
 * Runs the backend server inside the test process and steers it over HTTP. The constructor starts
 * the server and the destructor stops it; between the two, the setters, fault calls and queries
 * turn their arguments into JSON and go through control(), which adds the admin key, blocks for
 * the answer and turns failures into exceptions. Control calls therefore take the same network
 * route as ordinary requests and need the server running. The Fault factories only fill in a
 * description, which has no effect until injectFault() sends it.
 */
#include "DevBackend.hpp"

#include "tools/devbackend/Server.hpp"

#include <httplib.h>

#include <stdexcept>

namespace vctest {

// Delay and drop keep their defaults, so the fault is an immediate error answer. With the default
// count of -1 it stays until cleared.
DevBackend::Fault DevBackend::Fault::error(std::string method, std::string pathPrefix, int status,
                                           std::string errorCode, int count) {
    Fault f;
    f.method = std::move(method);
    f.pathPrefix = std::move(pathPrefix);
    f.status = status;
    f.errorCode = std::move(errorCode);
    f.count = count;
    return f;
}

DevBackend::Fault DevBackend::Fault::rateLimit(std::string method, std::string pathPrefix, int count) {
    auto f = error(std::move(method), std::move(pathPrefix), 429, "over_request_rate_limit", count);
    f.message = "Request rate limit reached";
    return f;
}

// Status stays 0, so the matching request is held back for delayMs but gets no injected error.
DevBackend::Fault DevBackend::Fault::delay(std::string method, std::string pathPrefix, int delayMs, int count) {
    Fault f;
    f.method = std::move(method);
    f.pathPrefix = std::move(pathPrefix);
    f.delayMs = delayMs;
    f.count = count;
    return f;
}

DevBackend::Fault DevBackend::Fault::dropConnection(std::string method, std::string pathPrefix, int count) {
    Fault f;
    f.method = std::move(method);
    f.pathPrefix = std::move(pathPrefix);
    f.drop = true;
    f.count = count;
    return f;
}

DevBackend::DevBackend() : DevBackend(Options{}) {}

// The server is started before the constructor returns, so url() can be used at once. The keys are
// not set here and stay as the server's settings provide them.
DevBackend::DevBackend(Options options) {
    devbackend::Settings settings;
    settings.accessTokenLifetimeSeconds = options.accessTokenLifetime;
    settings.refreshTokenReuseIntervalSeconds = options.refreshTokenReuseInterval;
    settings.databasePath = options.databasePath;
    server_ = std::make_unique<devbackend::Server>(settings);
    server_->start();
}

// Defined here because the header only forward-declares Server, and destroying the unique_ptr
// needs the complete type.
DevBackend::~DevBackend() { server_->stop(); }

const std::string& DevBackend::url() const { return server_->url(); }
// Callers that need a key after this object is gone must copy it.
const std::string& DevBackend::anonKey() const { return server_->settings().anonKey; }
const std::string& DevBackend::adminKey() const { return server_->settings().adminKey; }
const std::string& DevBackend::jwtSecret() const { return server_->settings().jwtSecret; }

// Each call opens its own client, so no connection state carries over between calls. Timeouts are
// in seconds.
nlohmann::json DevBackend::control(const std::string& method, const std::string& path, const nlohmann::json& body) {
    httplib::Client client(url());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Headers headers = {{"x-admin-key", adminKey()}};
    auto target = "/admin/v1" + path;
    // A null body is sent as an empty payload, since dump() would produce the text "null".
    auto payload = body.is_null() ? std::string() : body.dump();
    // Method names are matched in upper case. GET and DELETE send no payload, so a body passed
    // with them is dropped.
    httplib::Result result = method == "GET"      ? client.Get(target, headers)
                             : method == "POST"   ? client.Post(target, headers, payload, "application/json")
                             : method == "PUT"    ? client.Put(target, headers, payload, "application/json")
                             : method == "DELETE" ? client.Delete(target, headers)
                                                  : throw std::invalid_argument("unsupported method " + method);
    // An empty result means no answer arrived, which includes a read that ran past its timeout as
    // well as a refused connection.
    if (!result) throw std::runtime_error("devbackend control " + method + " " + path + " failed to connect");
    // Redirects count as failures too: 299 passes, 300 throws.
    if (result->status >= 300) {
        throw std::runtime_error("devbackend control " + method + " " + path + " answered " +
                                 std::to_string(result->status) + ": " + result->body);
    }
    // Parsing an empty string would throw, so an answer without a body becomes JSON null.
    if (result->body.empty()) return nullptr;
    return nlohmann::json::parse(result->body);
}

void DevBackend::setAccessTokenLifetime(int seconds) { control("PUT", "/settings", {{"access_token_lifetime", seconds}}); }

void DevBackend::setRefreshTokenReuseInterval(int seconds) {
    control("PUT", "/settings", {{"refresh_token_reuse_interval", seconds}});
}

void DevBackend::advanceClock(int seconds) { control("POST", "/clock", {{"advance_seconds", seconds}}); }

void DevBackend::revokeSessions(const std::string& userId) {
    // For all sessions the user_id key is left out entirely instead of being sent as an empty
    // string.
    control("POST", "/sessions/revoke", userId.empty() ? nlohmann::json::object() : nlohmann::json{{"user_id", userId}});
}

void DevBackend::deleteUser(const std::string& userId) { control("DELETE", "/users/" + userId); }

void DevBackend::setUserOrganization(const std::string& userId, const std::string& organizationId,
                                     const std::string& organizationType) {
    // Each claim is converted on its own: organization "o1" with an empty type sends "o1" and
    // null, which clears only the type.
    auto value = [](const std::string& s) { return s.empty() ? nlohmann::json() : nlohmann::json(s); };
    control("PUT", "/users/" + userId + "/organization",
            {{"organization_id", value(organizationId)}, {"organization_type", value(organizationType)}});
}

void DevBackend::setNextProviderIdentity(const std::string& provider, const std::string& subject,
                                         const std::string& email) {
    control("PUT", "/provider/" + provider + "/next", {{"subject", subject}, {"email", email}});
}

// Uses the same path as setNextProviderIdentity(); only the keys in the body tell the two apart.
void DevBackend::setNextProviderError(const std::string& provider, const std::string& error,
                                      const std::string& description) {
    control("PUT", "/provider/" + provider + "/next", {{"error", error}, {"error_description", description}});
}

int DevBackend::injectFault(const Fault& fault) {
    nlohmann::json body = {{"method", fault.method},   {"path_prefix", fault.pathPrefix}, {"status", fault.status},
                           {"error_code", fault.errorCode}, {"message", fault.message},  {"delay_ms", fault.delayMs},
                           {"drop", fault.drop},       {"count", fault.count}};
    // The answer must carry a numeric id, otherwise get<int>() throws.
    return control("POST", "/faults", body)["id"].get<int>();
}

// Shorthand for error answers only; delays and drops need the Fault overload.
int DevBackend::injectFault(const std::string& method, const std::string& pathPrefix, int status,
                            const std::string& errorCode, int count) {
    return injectFault(Fault::error(method, pathPrefix, status, errorCode, count));
}

void DevBackend::clearFaults() { control("DELETE", "/faults"); }

nlohmann::json DevBackend::requestLog() { return control("GET", "/requests"); }

void DevBackend::clearRequestLog() { control("DELETE", "/requests"); }

void DevBackend::seedRows(const std::string& schema, const std::string& table, const nlohmann::json& rows) {
    control("POST", "/rows/" + schema + "/" + table, rows);
}

nlohmann::json DevBackend::rows(const std::string& schema, const std::string& table) {
    return control("GET", "/rows/" + schema + "/" + table);
}

nlohmann::json DevBackend::users() { return control("GET", "/users"); }

nlohmann::json DevBackend::objects() { return control("GET", "/objects"); }

void DevBackend::reset() { control("POST", "/reset"); }

}  // namespace vctest
