#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace vccore {

// The backend refused a session refresh for too many requests; the session
// is still good until it expires, and a later refresh may succeed.
class SessionRefreshRateLimited : public foundation::Error {
public:
    std::string description() const override { return "SessionRefreshRateLimited()"; }
    std::string localizedDescription() const override {
        return "The session refresh was rate-limited. Try again later.";
    }
};

}  // namespace vccore
