#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Supabase/HttpTransport.hpp"

namespace vctest {

// An HttpTransport that answers from routes the test installs (method + URL
// path → handler), records every request, and answers 404 to anything else.
// Handlers may block (to hold a request in flight) or throw TransportError (to
// stand for a dropped connection or a timeout). Later routes win over earlier
// ones for the same method and path.
class FakeHttpTransport : public supabase::HttpTransport {
public:
    using Handler = std::function<supabase::HttpResponse(const supabase::HttpRequest&)>;

    static supabase::HttpResponse json(int status, const nlohmann::json& body, supabase::HttpHeaders headers = {}) {
        headers.emplace_back("Content-Type", "application/json");
        return supabase::HttpResponse{status, std::move(headers), body.dump()};
    }

    // The URL's path: no scheme, authority, query or fragment.
    static std::string pathOf(const std::string& url) {
        auto start = url.find("://");
        start = start == std::string::npos ? 0 : url.find('/', start + 3);
        if (start == std::string::npos) return "/";
        auto end = url.find_first_of("?#", start);
        return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    void on(const std::string& method, const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_.push_back(Route{method, path, std::move(handler)});
    }

    void respond(const std::string& method, const std::string& path, int status, const nlohmann::json& body,
                 supabase::HttpHeaders headers = {}) {
        auto response = json(status, body, std::move(headers));
        on(method, path, [response](const supabase::HttpRequest&) { return response; });
    }

    supabase::HttpResponse send(const supabase::HttpRequest& request) override {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            std::string path = pathOf(request.url);
            for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
                if (it->method == request.method && it->path == path) {
                    handler = it->handler;
                    break;
                }
            }
        }
        if (!handler) {
            return json(404, {{"message", "no route"}});
        }
        return handler(request);
    }

    std::vector<supabase::HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::vector<supabase::HttpRequest> requestsTo(const std::string& method, const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<supabase::HttpRequest> matching;
        for (const auto& request : requests_) {
            if (request.method == method && pathOf(request.url) == path) matching.push_back(request);
        }
        return matching;
    }

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };

    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    std::vector<supabase::HttpRequest> requests_;
};

}  // namespace vctest
