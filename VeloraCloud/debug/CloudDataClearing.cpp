// The facade's debug clears.
#include <exception>
#include <memory>
#include <span>

#include "Foundation/UserDefaults.hpp"
#include "Runtime/Task.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/debug/CloudDataKeys.hpp"
#include "VeloraCloud/debug/DebugFailureReport.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCore/VeloraCloudCoreDebug.hpp"

namespace vc {

namespace {

// Handed to reportDebugFailure as the file tag of the log entry, so the database clear's failures
// are logged under this name.
constexpr char kFileTag[] = "VeloraCloud/VeloraCloud+Debug";

// Each key opens the suite afresh, as a suite may become unusable between two.
void removeKeys(const char* suiteName, std::span<const char* const> keys) {
    // A suite that cannot be opened skips only the current key; the loop still tries the rest, and
    // nothing is reported.
    for (const char* key : keys) {
        if (auto suite = foundation::UserDefaults::suite(suiteName)) {
            suite->removeObject(key);
        }
    }
}

// The suite's name doubles as the key, so "DeviceUpsertRecorder" is removed from the suite
// "DeviceUpsertRecorder".
void removeOwnEntry(const char* suiteName) {
    const char* const keys[] = {suiteName};
    removeKeys(suiteName, keys);
}

}  // namespace

void VeloraCloud::clearAttributionValueCollection() {
    removeKeys(CloudDataKeys::attributionSuite, CloudDataKeys::attribution);
}

void VeloraCloud::clearInstallationValueCollection() {
    removeKeys(CloudDataKeys::installationSuite, CloudDataKeys::installation);
}

void VeloraCloud::debug_clearSupbaseKeychain() { vccore::VeloraCloudCoreDebug::clearSupabaseKeychain(); }

// Drops both task handles, so a caller here cannot wait for the core or database clear to finish.
void VeloraCloud::debug_clearCloudData() { debug_clearCloudDataForTesting(); }

// The user-defaults entries are removed on the calling thread before this returns, while the core
// and database clears run in tasks. The first handle is the core clear, the second the database
// clear.
std::pair<runtime::TaskHandle<void>, runtime::TaskHandle<void>> VeloraCloud::debug_clearCloudDataForTesting() {
    auto coreClear = runtime::Task::detached([] { vccore::VeloraCloudCoreDebug::clearCloudData(); });
    removeOwnEntry(CloudDataKeys::attributionUpsertRecorder);
    removeOwnEntry(CloudDataKeys::deviceUpsertRecorder);
    clearAttributionValueCollection();
    clearInstallationValueCollection();
    // Captures its own copy of the accessor slot instead of `this`, so the task does not need the
    // facade to outlive it.
    auto databaseClear = runtime::Task::detached([accessing = userDatabaseAccessing_] {
        try {
            // An empty slot means there is no database to clear, which is not reported as a
            // failure.
            if (auto database = accessing.get()) {
                database->clear(true);
            }
        } catch (...) {
            reportDebugFailure(kFileTag, "debug_clearCloudData()", "Failed to clear the user database",
                               velmodels::String::debugClearUserDatabase, std::current_exception());
        }
    });
    return {coreClear, databaseClear};
}

}  // namespace vc
