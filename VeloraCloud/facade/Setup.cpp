/*
 * Brings the cloud layer up for a host and handles each app open. setup() creates the backend
 * client and stores it in its slot, which is what isSetup() tests, then keeps the host's
 * callbacks, points the event slots at them and starts the background watchers. didOpenApp()
 * depends on that client being in place: it enforces a session on the calling thread and then
 * leaves the device upsert to a detached task.
 */
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Runtime/Task.hpp"
#include "VelModels/Strings.hpp"
#include "VelModels/VelEnvironmentManager.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/SupabaseClientSetup.hpp"
#include "VeloraCloud/records/AnalyticsConsentReader.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "VeloraCloud/records/AnalyticsUploadingPowerSyncConnector.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "VeloraCloud";
constexpr char kSetupSignature[] =
    "setup(supabaseBaseURL:supabaseKey:powerSyncBaseURL:trackEvent:recordError:debug:getAnalyticsSchemaName:"
    "isIOSExtension:proactiveSessionObserver:)";
// Put in front by forwardToHost(), so "proactive_refresh_active_app" reaches the host as
// "VC_proactive_refresh_active_app".
constexpr char kEventPrefix[] = "VC_";

// A URL given by the host wins as it stands, even an empty one. Otherwise the first entry of
// allCases() selects the sandbox and each other entry production, so the order of that list
// matters: a new case placed first would take over the sandbox URL.
std::string chooseBaseURL(const std::optional<std::string>& supabaseBaseURL) {
    if (supabaseBaseURL) {
        return *supabaseBaseURL;
    }
    const velmodels::EnvSwitchEnvironment target = velmodels::VelEnvironmentManager::shared().targetEnvironment();
    return target == velmodels::EnvSwitchEnvironment::allCases().front() ? vccore::Constants::sandboxURL()
                                                                         : vccore::Constants::productionURL();
}

// The presence of `seconds` picks the event: 2.5 sends the foreground event with
// {"time_taken_seconds": 2.5}, none sends the active-app event without parameters. The sink is
// looked up at each report, so a later change of the slot takes effect.
void reportProactiveRefresh(std::optional<double> seconds) {
    auto sink = InjectedValues::trackEvent().get();
    if (!sink) {
        return;
    }
    if (seconds) {
        sink("proactive_refresh_after_foreground", nlohmann::json{{"time_taken_seconds", *seconds}});
    } else {
        sink("proactive_refresh_active_app", std::nullopt);
    }
}

// The task owns the observer and so keeps it alive for as long as start() runs.
void startProactiveObserver(std::shared_ptr<vccore::ProactiveSessionObserving> observer) {
    runtime::Task::detached([observer = std::move(observer)] {
        auto getSession = [] { return vccore::SessionRecorder::shared().getValue(0); };
        auto refreshSession = [] {
            // Read anew at each refresh instead of being captured once, so a session stored after
            // the observer started is the one refreshed.
            auto session = vccore::SessionRecorder::shared().getValue(0);
            if (!session) {
                return;
            }
            if (auto refresher = InjectedValues::sessionRefreshing().get()) {
                refresher->refreshIfNeeded(*session, foundation::Date::now());
            }
        };
        // Only an exception is logged; a start() that returns normally ends the task silently.
        try {
            observer->start(getSession, refreshSession, reportProactiveRefresh, foundation::Date::now());
        } catch (...) {
            vccommon::VelLogger::logWithClassPrefix(
                kClassPrefix, kSetupSignature,
                "Proactive session observer ended: " + foundation::describe(std::current_exception()),
                vccommon::LogLevel::warning());
        }
    });
}

// Whether the host names an analytics schema. A callback that throws names
// none: setup must still finish, or the host would never get its events.
bool namesAnalyticsSchema(const VeloraCloud::AnalyticsSchemaNameReader& getAnalyticsSchemaName) {
    // Checked apart from the try block: calling an empty function there would throw and be logged
    // as an error, although the host merely gave no reader.
    if (!getAnalyticsSchemaName) {
        return false;
    }
    try {
        // Only the presence of a name counts. Its text is not used, so even an empty string
        // answers true.
        return getAnalyticsSchemaName().has_value();
    } catch (...) {
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kSetupSignature,
                                                "The analytics schema name could not be read: " +
                                                    foundation::describe(std::current_exception()),
                                                vccommon::LogLevel::error(std::current_exception()));
        return false;
    }
}

}  // namespace

void VeloraCloud::setup(std::optional<std::string> supabaseBaseURL, std::optional<std::string> /*supabaseKey*/,
                        std::optional<std::string> /*powerSyncBaseURL*/, TrackEventCallback trackEvent,
                        RecordErrorCallback recordError, bool /*debug*/,
                        AnalyticsSchemaNameReader getAnalyticsSchemaName, bool isIOSExtension,
                        std::shared_ptr<vccore::ProactiveSessionObserving> proactiveSessionObserver) {
    // This test and the storing of the client further down are separate steps with no lock around
    // both, hence the rule that setup() is called from one thread.
    if (isSetup()) {
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kSetupSignature, "Already set up.",
                                                vccommon::LogLevel::error(velmodels::VeloraCloudError::alreadySetUp()));
        // Goes through the sink already in the slot, so the report reaches the callback of the
        // earlier setup(); the callbacks passed to this call are dropped.
        if (auto sink = InjectedValues::trackError().get()) {
            sink(velmodels::String::alreadySetup, std::nullopt);
        }
        return;
    }

    // Held in a local until creation succeeds, so a throw returns with the slot and the host's
    // callbacks untouched.
    std::shared_ptr<supabase::SupabaseClient> client;
    try {
        client = SupabaseClientSetup::setup(chooseBaseURL(supabaseBaseURL), vccore::Constants::supabaseKey());
    } catch (...) {
        // Setup never throws; without a client the framework stays not set
        // up, so a later setup with a usable URL can still succeed.
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kSetupSignature,
                                                "Could not create the backend client: " +
                                                    foundation::describe(std::current_exception()),
                                                vccommon::LogLevel::error(std::current_exception()));
        return;
    }
    // From here a non-null client makes isSetup() true, and a further setup() takes the early
    // return above.
    InjectedValues::supabaseClient().set(client);

    // The extension test comes first so that && skips the host's callback there.
    if (!isIOSExtension && namesAnalyticsSchema(getAnalyticsSchemaName)) {
        AnalyticsDatabaseHolder::shared().connector.set(
            std::make_shared<AnalyticsUploadingPowerSyncConnector>(makeAnalyticsConsentReader({})));
    }

    {
        // The callbacks are stored before the sinks that forward to them are installed, so an
        // event coming through those sinks finds them. The block releases the lock early because
        // forwardToHost() takes the same non-recursive mutex.
        std::lock_guard lock(callbacksMutex_);
        trackEvent_ = std::move(trackEvent);
        recordError_ = std::move(recordError);
    }
    // Capturing `this` relies on the shared instance never being destroyed, as the slot may call
    // the sink at any later time.
    InjectedValues::trackError().set([this](const std::string& eventName, const vccommon::EventParameters& parameters) {
        forwardToHost(velmodels::String::namePrefix, eventName, parameters);
    });
    InjectedValues::trackEvent().set([this](const std::string& eventName, const vccommon::EventParameters& parameters) {
        forwardToHost(kEventPrefix, eventName, parameters);
    });

    // Building the default monitor starts its watch of the device-session rows.
    deviceSessionMonitoring_.get();

    // Started last, because its refresh reports travel through the trackEvent slot filled above.
    if (proactiveSessionObserver) {
        startProactiveObserver(std::move(proactiveSessionObserver));
    }
}

void VeloraCloud::didOpenApp() {
    if (!isSetup()) {
        throw velmodels::VeloraCloudError::notSetUp();
    }
    // Runs to its end on the calling thread, so the upsert below starts only after the session
    // attempt, whether that succeeded or not.
    try {
        enforce();
    } catch (...) {
        // The enforcer has reported it; the app opens all the same.
    }
    // The task copies the injected wrapper and asks it for the upserter only when it runs; an
    // empty result means no upsert.
    runtime::Task::detached([upserting = deviceUpserting_] {
        try {
            if (auto upserter = upserting.get()) {
                upserter->upsert();
            }
        } catch (...) {
            // The upserter has reported it; the next app open tries again.
        }
    });
}

}  // namespace vc
