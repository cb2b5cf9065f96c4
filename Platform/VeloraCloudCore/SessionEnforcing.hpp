#pragma once

#include "VeloraCloudCore/VCSession.hpp"

namespace vccore {

// Gives a caller that needs the backend a session whose access token is
// valid, or throws. Blocking; callable from any thread.
class SessionEnforcing {
public:
    virtual ~SessionEnforcing() = default;
    virtual VCSession enforce() = 0;
};

}  // namespace vccore
