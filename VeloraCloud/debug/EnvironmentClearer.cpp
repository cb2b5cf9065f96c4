/*
 * Runs a wipe in two stages: the local clearing on the calling thread, then, after a delay, the
 * analytics clearing and the closing of the app. The second stage hops from the main queue to a
 * detached task and back, and each hop carries its own copies of the steps. The static defaults
 * look up their targets when they run, not when the clearer is built, and do nothing for a target
 * that is absent.
 */
#include "VeloraCloud/debug/EnvironmentClearer.hpp"

#include <exception>
#include <utility>

#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/debug/DebugFailureReport.hpp"
#include "VeloraCloud/debug/ProcessControl.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "VeloraCloudCore/VeloraCloudCoreDebug.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/EnvironmentClearer";

// Calling an empty std::function throws std::bad_function_call, so every slot is filled here and
// clear() can call the steps unchecked.
EnvironmentClearer::Step orDefault(EnvironmentClearer::Step step, void (*fallback)()) {
    return step ? std::move(step) : EnvironmentClearer::Step(fallback);
}

}  // namespace

EnvironmentClearer::EnvironmentClearer() : EnvironmentClearer(Steps{}) {}

EnvironmentClearer::EnvironmentClearer(Steps steps)
    : clearCloudData(orDefault(std::move(steps.clearCloudData), defaultClearCloudData)),
      forceCrashApp(orDefault(std::move(steps.forceCrashApp), defaultForceCrashApp)),
      clearAnalyticsEvents(orDefault(std::move(steps.clearAnalyticsEvents), defaultClearAnalyticsEvents)) {}

// The scheduled work captures the two later steps by value and never this, so the clearer may be
// destroyed as soon as clear() returns.
void EnvironmentClearer::clear() const {
    clearCloudData();
    // The delay runs from here, the end of the local clearing.
    runtime::MainQueue::shared().asyncAfter(
        closeDelay, [clearAnalyticsEvents = clearAnalyticsEvents, forceCrashApp = forceCrashApp] {
            // The analytics clear runs off the main queue, so the screens stay
            // responsive while it works; the app is closed back on the main queue.
            runtime::Task::detached([clearAnalyticsEvents, forceCrashApp] {
                try {
                    clearAnalyticsEvents();
                } catch (...) {
                    reportDebugFailure(kFileTag, "clear()", "Failed to clear the analytics events",
                                       velmodels::String::debugClearAnalyticsDatabase, std::current_exception());
                    // Returning here skips the queueing of forceCrashApp, which is what keeps the
                    // app open after a failure.
                    return;
                }
                runtime::MainQueue::shared().async(forceCrashApp);
            });
        });
}

void EnvironmentClearer::defaultClearCloudData() {
    // The failure is caught here because clear() has no handler around this step: an exception
    // would skip the clears below and the scheduling of the close.
    try {
        if (auto database = InjectedValues::userDatabaseAccessing().get()) {
            database->clear(true);
        }
    } catch (...) {
        reportDebugFailure(kFileTag, "clearCloudData()", "Failed to clear the user database",
                           velmodels::String::debugClearUserDatabase, std::current_exception());
    }
    VeloraCloud::clearAttributionValueCollection();
    VeloraCloud::clearInstallationValueCollection();
    vccore::VeloraCloudCoreDebug::clearSupabaseKeychain();
}

void EnvironmentClearer::defaultForceCrashApp() {
    // With no process control in the slot the step does nothing and the process keeps running.
    if (auto control = InjectedValues::processControl().get()) {
        control->exit(0);
    }
}

void EnvironmentClearer::defaultClearAnalyticsEvents() {
    if (auto database = AnalyticsDatabaseHolder::shared().database.get()) {
        database->disconnectAndClear();
    }
}

}  // namespace vc
