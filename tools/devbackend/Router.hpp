#pragma once

#include "tools/devbackend/Context.hpp"
#include "tools/devbackend/HttpSupport.hpp"

#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace devbackend {

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&, const std::smatch&)>;

struct RouteOptions {
    // Browser-navigated routes (authorize, callback, the provider page) and
    // storage carry no API key.
    bool requiresApiKey = true;
    // Object uploads may exceed the JSON body limit.
    bool largeBody = false;
};

// Receives every request and applies, in order: the control API's peer and
// key check, injected faults, the route table, the API-key check, the body
// size limit, and the mapping of failures to the service's error shape.
class Router {
public:
    explicit Router(Context& ctx) : ctx_(ctx) {}

    void add(const std::string& method, const std::string& pattern, RouteHandler handler, RouteOptions options = {});
    void dispatch(const httplib::Request& req, httplib::Response& res);
    // Logs an answer httplib wrote itself, without reaching dispatch().
    void record(const httplib::Request& req, const httplib::Response& res);

private:
    struct Route {
        std::string method;
        std::regex pattern;
        RouteHandler handler;
        RouteOptions options;
    };

    struct Outcome {
        bool faulted = false;
        bool dropped = false;
    };

    void handle(const httplib::Request& req, httplib::Response& res, Outcome& outcome);
    bool applyFault(const httplib::Request& req, httplib::Response& res, Family family, Outcome& outcome);
    bool checkApiKey(const httplib::Request& req, httplib::Response& res);
    void dropConnection(const httplib::Request& req);

    Context& ctx_;
    std::vector<Route> routes_;
};

}  // namespace devbackend
