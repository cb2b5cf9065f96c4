#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace authservices {

// What one navigation of the page answered: its HTTP status and, for a
// redirect, where it points (as sent, possibly relative).
struct PageResponse {
    int status = 0;
    std::optional<std::string> location;
};

// Loads one page without following redirects, so the session sees every hop
// and can stop at the one that reaches the callback scheme. Throws a
// foundation::Error when the page cannot be loaded; returns early (any
// result) once `stop` is requested.
class PageLoader {
public:
    virtual ~PageLoader() = default;
    virtual PageResponse load(const std::string& url, std::stop_token stop) = 0;
};

}  // namespace authservices
