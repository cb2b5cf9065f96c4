#include "tools/devbackend/Router.hpp"

#include "tools/devbackend/Crypto.hpp"

#include "tools/devbackend/Sockets.hpp"

namespace devbackend {


void Router::add(const std::string& method, const std::string& pattern, RouteHandler handler, RouteOptions options) {
    routes_.push_back({method, std::regex(pattern), std::move(handler), options});
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res) {
    Outcome outcome;
    handle(req, res, outcome);
    // Logged before the answer goes out, so a client that sends its next
    // request on receipt always finds this one earlier in the log. The
    // control API's own traffic would only blur what tests count.
    if (familyOf(req.path) != Family::admin) {
        ctx_.log.add({req.method, req.path, RequestLog::redactQuery(queryParams(req.target)),
                      outcome.dropped ? 0 : res.status, ctx_.clock.nowMillis(), outcome.dropped, outcome.faulted});
    }
    // A dropped connection is the answer a client sees, so it too comes
    // after the log entry.
    if (outcome.dropped) {
        dropConnection(req);
    }
}

void Router::handle(const httplib::Request& req, httplib::Response& res, Outcome& outcome) {
    // httplib's Request is the server's own non-const object, handed to
    // handlers as const; replacing params before any route reads them keeps
    // request bodies out of query handling.
    const_cast<httplib::Request&>(req).params = queryParams(req.target);
    auto family = familyOf(req.path);
    if (family == Family::admin) {
        if (!isLoopbackPeer(req.remote_addr)) {
            sendFailure(req, res, family, {403, "forbidden", "The control API answers loopback peers only"});
            return;
        }
        if (!crypto::constantTimeEquals(req.get_header_value("x-admin-key"), ctx_.settings.adminKey)) {
            sendFailure(req, res, family, {401, "unauthorized", "Missing or wrong x-admin-key"});
            return;
        }
    } else if (applyFault(req, res, family, outcome)) {
        return;
    }

    const Route* route = nullptr;
    std::smatch match;
    for (const auto& candidate : routes_) {
        if (candidate.method != req.method && !(candidate.method == "GET" && req.method == "HEAD")) continue;
        if (std::regex_match(req.path, match, candidate.pattern)) {
            route = &candidate;
            break;
        }
    }
    if (!route) {
        if ((family == Family::auth || family == Family::rest) && !checkApiKey(req, res)) return;
        sendFailure(req, res, family, {404, family == Family::rest ? "PGRST125" : "not_found", "Not found", "not_found"});
        return;
    }
    if (route->options.requiresApiKey && (family == Family::auth || family == Family::rest) && !checkApiKey(req, res)) {
        return;
    }
    if (!route->options.largeBody && req.body.size() > ctx_.settings.maxJsonBodyBytes) {
        sendFailure(req, res, family,
                    {413, family == Family::auth ? "request_entity_too_large" : (family == Family::rest ? "PGRST413" : "EntityTooLarge"),
                     "Request body too large", "Payload too large"});
        return;
    }
    try {
        route->handler(req, res, match);
    } catch (const HttpFailure& failure) {
        sendFailure(req, res, family, failure);
    } catch (const std::exception&) {
        // Never echo internals: they may quote request data.
        sendFailure(req, res, family, {500, family == Family::rest ? "PGRST000" : "unexpected_failure",
                                       "Internal server error", "Internal"});
    }
}

bool Router::applyFault(const httplib::Request& req, httplib::Response& res, Family family, Outcome& outcome) {
    auto fault = ctx_.faults.take(req.method, req.path);
    if (!fault) return false;
    outcome.faulted = true;
    bool stopping = fault->delayMs > 0 && !ctx_.stop.sleepFor(std::chrono::milliseconds(fault->delayMs));
    if (fault->drop || stopping) {
        outcome.dropped = true;
        res.status = 500;
        return true;
    }
    if (fault->status == 0) return false;
    sendFailure(req, res, family, {fault->status, fault->errorCode, fault->message});
    // The body may still be unread; a fresh connection keeps framing simple.
    res.set_header("Connection", "close");
    return true;
}

bool Router::checkApiKey(const httplib::Request& req, httplib::Response& res) {
    auto key = req.get_header_value("apikey");
    if (key.empty()) key = req.get_param_value("apikey");
    if (key.empty()) {
        sendGatewayError(res, 401, "No API key found in request",
                         "No `apikey` request header or url param was found.");
        return false;
    }
    if (!crypto::constantTimeEquals(key, ctx_.settings.anonKey)) {
        sendGatewayError(res, 401, "Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
        return false;
    }
    return true;
}

void Router::dropConnection(const httplib::Request& req) {
    // The client then sees the connection close without a byte of answer.
    shutdownConnection(req.local_port, req.remote_port);
}

void Router::record(const httplib::Request& req, const httplib::Response& res) {
    ctx_.log.add({req.method, req.path, RequestLog::redactQuery(queryParams(req.target)), res.status,
                  ctx_.clock.nowMillis(), false, false});
}

}  // namespace devbackend
