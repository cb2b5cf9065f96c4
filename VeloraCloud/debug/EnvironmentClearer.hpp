#pragma once

#include <chrono>
#include <functional>

namespace vc {

// Wipes the device's local data after a switch of the backend environment,
// then closes the app so that the next launch starts on the new backend.
// Each step is a callback that any thread may call; a caller replaces any of
// them when it builds a clearer (tests do, to watch the run).
class EnvironmentClearer {
public:
    using Step = std::function<void()>;

    // A step left empty takes its default.
    struct Steps {
        // Cannot fail. Default: the user database (disconnect and delete its
        // rows), both value collections, the backend client's stored session.
        Step clearCloudData = {};
        // Default: ends the process at once, through the process-control slot.
        Step forceCrashApp = {};
        // May throw. Default: disconnects and empties the analytics database
        // the analytics holder keeps, when it keeps one.
        Step clearAnalyticsEvents = {};
    };

    // How long after the local clearing the app closes: time for the clears'
    // last writes and for the developer to see the switch happen.
    static constexpr std::chrono::milliseconds closeDelay{500};

    EnvironmentClearer();
    explicit EnvironmentClearer(Steps steps);

    // Runs clearCloudData, then schedules on the main queue, closeDelay after
    // it has finished, the clearing of the analytics events followed by
    // forceCrashApp on the main queue, and returns without waiting for that.
    // A failed analytics clear is logged and reported
    // ("debug_clear_analytics_database") and leaves the app open.
    void clear() const;

    static void defaultClearCloudData();
    static void defaultForceCrashApp();
    static void defaultClearAnalyticsEvents();

    const Step clearCloudData;
    const Step forceCrashApp;
    const Step clearAnalyticsEvents;
};

}  // namespace vc
