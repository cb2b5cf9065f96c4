#pragma once

#include <optional>
#include <string>

#include "Combine/AnyPublisher.hpp"
#include "Combine/Subscriber.hpp"

namespace vccoreapi {

// Follows the claims of the stored session and refreshes the sync connection
// when the backend has issued a new session.
class ClaimsMonitoring {
public:
    virtual ~ClaimsMonitoring() = default;

    // Begins (or begins again) the periodic checks.
    virtual void start() = 0;
    // Notes that the sync connection may need a reconnect; the monitor decides
    // on its next check whether it does.
    virtual void flagPotentialReconnect() = 0;
    // The claims of the stored session as last read; none before any was read.
    virtual std::optional<std::string> userId() const = 0;
    virtual std::optional<std::string> organizationId() const = 0;
    // One value each time the organisation identifier changes.
    virtual combine::AnyPublisher<combine::Void> organizationIdPublisher() const = 0;
    virtual std::optional<std::string> sessionId() const = 0;
};

}  // namespace vccoreapi
