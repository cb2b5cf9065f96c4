#pragma once

#include <memory>

#include "Foundation/Date.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloudCore/SessionEnforcing.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// Turns a session into a fresh one. Blocking; callable from any thread.
class SessionRefreshing {
public:
    virtual ~SessionRefreshing() = default;

    // The refreshed session; throws the backend's failure unchanged.
    virtual vccore::VCSession refresh(const vccore::VCSession& session) = 0;

    // Refreshes only a session that expires within 60 seconds of `now`, or
    // whose expiry cannot be read; any other session comes back unchanged,
    // without touching the backend or the store.
    vccore::VCSession refreshIfNeeded(const vccore::VCSession& session, foundation::Date now);
};

// Enforces a session with `enforcer`, then refreshes it through the
// sessionRefreshing slot whatever its expiry. Failures are thrown unchanged.
vccore::VCSession enforceAndRefresh(vccore::SessionEnforcing& enforcer);

}  // namespace vc

namespace InjectedValues {

// The process's session refresher; its default, a SessionRefresher, is built
// once, on first use.
velinjected::Slot<std::shared_ptr<vc::SessionRefreshing>>& sessionRefreshing();

}  // namespace InjectedValues
