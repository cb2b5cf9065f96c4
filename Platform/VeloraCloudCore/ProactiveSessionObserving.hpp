#pragma once

#include <functional>
#include <optional>

#include "Foundation/Date.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vccore {

// Keeps the stored session fresh on its own schedule, for as long as start()
// runs. The observer decides when to refresh; the caller supplies how.
class ProactiveSessionObserving {
public:
    // The stored session, or none.
    using GetSession = std::function<std::optional<VCSession>()>;
    // Refreshes the stored session when it needs it; may throw.
    using RefreshSession = std::function<void()>;
    // Called after each proactive refresh: with the seconds from the app's
    // return to the foreground to the refresh's end when the return prompted
    // it, with none when the session's expiry did.
    using OnProactiveRefresh = std::function<void(std::optional<double> seconds)>;

    virtual ~ProactiveSessionObserving() = default;

    // Blocks while observing. `lastForegroundRestartDate` is when the app last
    // came to the foreground (its start, for the first call).
    virtual void start(GetSession getSession, RefreshSession refreshSession, OnProactiveRefresh onProactiveRefresh,
                       foundation::Date lastForegroundRestartDate) = 0;
};

}  // namespace vccore
