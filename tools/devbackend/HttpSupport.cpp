/*
 * Turns requests into typed inputs and outcomes into HTTP answers for the route handlers. A path
 * is first mapped to a family, and that family then picks the error vocabulary when a body is
 * refused and the JSON shape when the resulting HttpFailure is rendered. Body parsing reports
 * trouble by throwing HttpFailure, while the bearer and query readers return an empty result
 * instead. The functions keep no state between calls, so request threads can share them.
 */
#include "tools/devbackend/HttpSupport.hpp"

#include "Foundation/JsonNesting.hpp"

#include <ctime>

namespace devbackend {

// Each prefix ends in a slash and the bare root is compared separately, so "/auth/v1" and
// "/auth/v1/token" are auth while "/auth/v10" falls through to other.
Family familyOf(const std::string& path) {
    auto starts = [&](std::string_view prefix) { return path.rfind(prefix, 0) == 0; };
    if (starts("/auth/v1/") || path == "/auth/v1") return Family::auth;
    if (starts("/rest/v1/") || path == "/rest/v1") return Family::rest;
    if (starts("/storage/v1/") || path == "/storage/v1") return Family::storage;
    if (starts("/admin/v1/") || path == "/admin/v1") return Family::admin;
    return Family::other;
}

void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // Answers and the request log quote paths and query values as the client
    // sent them, which need not be UTF-8; such bytes become U+FFFD instead of
    // failing the whole answer.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

namespace {

// Picks between the two auth error shapes in sendFailure. A request without the header gets the
// older one, as does one naming "2023-12-31".
bool wantsVersionedAuthErrors(const httplib::Request& req) {
    // Dated versions compare correctly as text.
    auto version = req.get_header_value("X-Supabase-Api-Version");
    return !version.empty() && version >= "2024-01-01";
}

}  // namespace

// Renders one refusal in the shape clients of that family parse. The HTTP status equals
// failure.status except for storage, which may rewrite it.
void sendFailure(const httplib::Request& req, httplib::Response& res, Family family, const HttpFailure& failure) {
    switch (family) {
    case Family::auth: {
        // An auth answer always carries a text code: with none given, status 503 yields
        // "unexpected_failure" and 404 yields "unknown".
        auto code = failure.code.empty() ? std::string(failure.status >= 500 ? "unexpected_failure" : "unknown")
                                         : failure.code;
        res.set_header("x-sb-error-code", code);
        if (wantsVersionedAuthErrors(req)) {
            res.set_header("X-Supabase-Api-Version", "2024-01-01");
            sendJson(res, failure.status, {{"code", code}, {"message", failure.message}});
        } else {
            // In this older shape "code" is the numeric status and the text code sits in
            // "error_code"; in the versioned shape above, "code" is the text itself.
            nlohmann::json body = {{"code", failure.status}, {"error_code", code}, {"msg", failure.message}};
            sendJson(res, failure.status, body);
        }
        return;
    }
    case Family::rest:
        sendJson(res, failure.status,
                 {{"code", failure.code}, {"message", failure.message}, {"details", nullptr}, {"hint", nullptr}});
        return;
    case Family::storage: {
        // The storage service answers 400 for every refusal below 500 and puts
        // the logical status in the body; only overload keeps its own status.
        int httpStatus = (failure.status >= 500 || failure.status == 429) ? failure.status : 400;
        auto error = failure.error.empty() ? failure.code : failure.error;
        sendJson(res, httpStatus,
                 {{"statusCode", std::to_string(failure.status)},
                  {"code", failure.code},
                  {"error", error},
                  {"message", failure.message}});
        return;
    }
    case Family::admin:
    case Family::other:
        sendJson(res, failure.status, {{"error", failure.code}, {"message", failure.message}});
        return;
    }
}

void sendGatewayError(httplib::Response& res, int status, const std::string& message, const std::string& hint) {
    sendJson(res, status, {{"message", message}, {"hint", hint}});
}

namespace {

// Never returns, so callers need no fallback value after it. An empty reason adds nothing to the
// message; otherwise it is appended after a colon.
[[noreturn]] void refuseBody(Family family, const std::string& reason = {}) {
    auto detail = reason.empty() ? reason : ": " + reason;
    switch (family) {
    case Family::auth:
        throw HttpFailure{400, "bad_json", "Could not parse request body as JSON" + detail};
    case Family::rest:
        throw HttpFailure{400, "PGRST102", "Empty or invalid json" + detail};
    case Family::storage:
        throw HttpFailure{400, "InvalidRequest", "Body must be a JSON object" + detail, "Bad Request"};
    default:
        throw HttpFailure{400, "bad_json", "Request body must be a JSON object" + detail};
    }
}

}  // namespace

std::optional<nlohmann::json> parseJsonBodyIfAny(const httplib::Request& req, Family family) {
    // Handlers copy, compare and store bodies, and each of those recurses
    // once per level: a small body nested deep enough would end the process.
    // The scan itself builds nothing and stops at the first level too many.
    if (foundation::jsonNestsDeeperThan(req.body)) {
        refuseBody(family, "nested deeper than " + std::to_string(foundation::kMaxJsonNesting) + " levels");
    }
    // With exceptions turned off, a syntax error or an empty body gives a discarded value, which
    // becomes none. The JSON literal null parses properly and is returned as a value.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

nlohmann::json parseJsonBody(const httplib::Request& req, Family family, bool requireObject) {
    auto body = parseJsonBodyIfAny(req, family);
    // With requireObject false, arrays and scalars pass too; text that is not JSON is refused
    // either way.
    if (!body || (requireObject && !body->is_object())) refuseBody(family);
    return std::move(*body);
}

httplib::Params queryParams(const std::string& target) {
    httplib::Params params;
    auto question = target.find('?');
    if (question != std::string::npos) {
        auto query = target.substr(question + 1);
        // Without a '#', find gives npos and substr keeps the whole query. "/a?x=1#y" leaves
        // "x=1".
        query = query.substr(0, query.find('#'));
        httplib::detail::parse_query_text(query, params);
    }
    return params;
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
    auto header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    // The scheme is matched without regard to case, so "bearer abc" yields "abc". A header of
    // seven characters or fewer has no room for a token.
    if (header.size() <= prefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return std::nullopt;
        }
    }
    auto token = header.substr(prefix.size());
    if (token.empty()) return std::nullopt;
    return token;
}

bool isLoopbackPeer(const std::string& address) {
    // The last form is an IPv4 loopback address as an IPv6 socket reports it.
    return address == "::1" || address.rfind("127.", 0) == 0 || address.rfind("::ffff:127.", 0) == 0;
}

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes from 0x80 up non-negative, which both isalnum and the
    // hex index below require. A space (0x20) becomes "%20", and a UTF-8 character is escaped byte
    // by byte.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string isoTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Converts to UTC, which the literal Z in the format promises; 0 gives "1970-01-01T00:00:00Z".
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

}  // namespace devbackend
