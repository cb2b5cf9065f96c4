#pragma once

namespace vccoreapi {

// Follows the claims of the stored session and refreshes the sync connection
// when the backend has issued a new session.
class ClaimsMonitoring {
public:
    virtual ~ClaimsMonitoring() = default;

    // Notes that the sync connection may need a reconnect; the monitor decides
    // on its next check whether it does.
    virtual void flagPotentialReconnect() = 0;
};

}  // namespace vccoreapi
