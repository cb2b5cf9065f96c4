/*
 * Exercises the facade's setup and didOpenApp: which client, forwarders and analytics connector
 * they install, what the host's callbacks receive, and what happens on a repeated, refused or
 * partly failing setup. A Host supplies recording callbacks, and a CapturingObserver keeps the
 * closures handed to it so that a test can run them by hand. The facade is shared by the whole
 * process, so setup state lives on between calls. An empty client slot is what lets setup take
 * effect again, which is why loops and the fixture clear it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.hpp"
#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "VelModels/Strings.hpp"
#include "VelModels/VelEnvironmentManager.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "support/LogCapture.hpp"

namespace {

using facadetest::Event;
using facadetest::ScriptedEnforcer;
using vc::VeloraCloud;
using velmodels::VeloraCloudError;

// The method name expected in the log record of a repeated setup. It is compared as a whole, so
// the two literals must join without a gap.
constexpr char kSetupSignature[] =
    "setup(supabaseBaseURL:supabaseKey:powerSyncBaseURL:trackEvent:recordError:debug:getAnalyticsSchemaName:"
    "isIOSExtension:proactiveSessionObserver:)";
// Nothing listens there; these tests never reach the backend.
constexpr char kBaseURL[] = "http://127.0.0.1:9/first";

// What one host's callbacks received.
struct Host {
    facadetest::EventRecorder events;
    // Shared counters, because the facade may keep the callbacks longer than this Host lives. The
    // lambdas below hold their own reference and never refer to the Host.
    std::shared_ptr<std::atomic<int>> recordedErrors = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> schemaNameReads = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> schemaName;

    VeloraCloud::RecordErrorCallback recordError() {
        return [count = recordedErrors](const std::exception_ptr&) { count->fetch_add(1); };
    }
    VeloraCloud::AnalyticsSchemaNameReader getAnalyticsSchemaName() {
        // Copies the name when the reader is made, so schemaName has to be assigned before setUp;
        // a later change has no effect.
        return [count = schemaNameReads, name = schemaName] {
            count->fetch_add(1);
            return name;
        };
    }
    void setUp(const std::optional<std::string>& baseURL, bool isIOSExtension = false) {
        VeloraCloud::shared().setup(baseURL, "ignored-key", "https://sync.invalid", events.sink(), recordError(),
                                    false, getAnalyticsSchemaName(), isIOSExtension, nullptr);
    }
};

// Keeps what start() was given and returns at once.
class CapturingObserver : public vccore::ProactiveSessionObserving {
public:
    struct Started {
        GetSession getSession;
        RefreshSession refreshSession;
        OnProactiveRefresh onProactiveRefresh;
        foundation::Date lastForegroundRestartDate;
    };

    void start(GetSession getSession, RefreshSession refreshSession, OnProactiveRefresh onProactiveRefresh,
               foundation::Date lastForegroundRestartDate) override {
        std::lock_guard lock(mutex_);
        started_.push_back({std::move(getSession), std::move(refreshSession), std::move(onProactiveRefresh),
                            lastForegroundRestartDate});
        // Notifies while the lock is held, after the entry is in place, so a woken waiter finds
        // the list filled.
        changed_.notify_all();
    }
    // Waits for start(), which may run on another thread. The predicate is checked before
    // sleeping, so a start that came earlier is not missed. After ten seconds without one it
    // returns nullopt, and the test fails instead of hanging.
    std::optional<Started> waitForStart() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !started_.empty(); })) {
            return std::nullopt;
        }
        // Hands out a copy and leaves the entry in the list, so starts() still counts it.
        return started_.front();
    }
    std::size_t starts() const {
        std::lock_guard lock(mutex_);
        return started_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Started> started_;
};

class SetupTest : public facadetest::FacadeFixture {
protected:
    // Runs before the fixture's own destructor, so the connector is gone before the client slot is
    // cleared.
    ~SetupTest() override { vc::AnalyticsDatabaseHolder::shared().connector.set(nullptr); }
};

TEST_F(SetupTest, SecondSetupChangesNothingAndReportsThroughTheFirstForwarder) {
    vctest::LogCapture logs;
    Host first;
    first.setUp(kBaseURL);
    // Kept to compare by pointer later: the second setup must leave this very client in the slot,
    // not an equal new one.
    const auto client = InjectedValues::supabaseClient().get();
    ASSERT_TRUE(client);
    ASSERT_TRUE(VeloraCloud::shared().isSetup());

    Host second;
    // A name is supplied so that a second setup that went too far would read it and install a
    // connector; both are ruled out below.
    second.schemaName = "analytics";
    second.setUp("http://127.0.0.1:9/second");

    EXPECT_EQ(InjectedValues::supabaseClient().get(), client);
    EXPECT_NE(client->supabaseURL().find("/first"), std::string::npos) << client->supabaseURL();
    // The refusal is reported to the host that set up first, as a single event without parameters.
    // The second host hears nothing, because its callbacks were never adopted.
    const std::vector<Event> reported{{std::string(velmodels::String::namePrefix) + velmodels::String::alreadySetup,
                                       std::nullopt}};
    EXPECT_EQ(first.events.events(), reported);
    EXPECT_TRUE(second.events.events().empty());
    EXPECT_EQ(second.schemaNameReads->load(), 0);
    EXPECT_EQ(vc::AnalyticsDatabaseHolder::shared().connector.get(), nullptr);

    VeloraCloud::shared().recordError(std::make_exception_ptr(std::runtime_error("kept callback")));
    // Exactly one also shows that the refused setup did not itself reach the record callback.
    EXPECT_EQ(first.recordedErrors->load(), 1);
    EXPECT_EQ(second.recordedErrors->load(), 0);

    int alreadySetUpLines = 0;
    for (const auto& record : logs.records()) {
        // Other lines may be logged in between; just the ones with this message are checked and
        // counted.
        if (record.message != "Already set up.") continue;
        ++alreadySetUpLines;
        EXPECT_EQ(record.tag, "VeloraCloud");
        EXPECT_EQ(record.methodName, kSetupSignature);
        EXPECT_EQ(record.level, vccommon::LogLevel::Kind::error);
        EXPECT_EQ(record.errorDescription, VeloraCloudError::alreadySetUp().description());
    }
    EXPECT_EQ(alreadySetUpLines, 1);
}

TEST_F(SetupTest, ForwardersPrefixEventsAndFailuresForTheHostsEventCallback) {
    Host host;
    host.setUp(kBaseURL);
    const nlohmann::json parameters{{"screen", "home"}};
    InjectedValues::trackEvent().get()("opened", parameters);
    InjectedValues::trackError().get()("failed", parameters);
    VeloraCloud::shared().trackEvent("direct", std::nullopt);

    // The two slots add different prefixes: "opened" becomes "VC_opened", while "failed" gets the
    // shared name prefix. Parameters pass through unchanged. An event sent on the facade itself
    // takes the same route as one sent through the slot.
    EXPECT_EQ(host.events.events(), (std::vector<Event>{{"VC_opened", parameters},
                                                        {std::string(velmodels::String::namePrefix) + "failed", parameters},
                                                        {"VC_direct", std::nullopt}}));
    // Tracked errors are events to the host and must not also arrive as recorded errors.
    EXPECT_EQ(host.recordedErrors->load(), 0);
}

TEST_F(SetupTest, ProactiveObserverRefreshesOnlyAStoredSessionThatIsDueAndReportsItsRefreshes) {
    auto refresher = std::make_shared<facadetest::RecordingRefresher>();
    // Must be in place before the observer's closures run, so that refreshes are recorded and not
    // carried out.
    InjectedValues::sessionRefreshing().set(refresher);
    auto observer = std::make_shared<CapturingObserver>();
    Host host;
    // Taken before setup as a lower bound for the restart date that the observer is given.
    const foundation::Date before = foundation::Date::now();
    VeloraCloud::shared().setup(kBaseURL, std::nullopt, std::nullopt, host.events.sink(), host.recordError(), false,
                                host.getAnalyticsSchemaName(), false, observer);

    const auto started = observer->waitForStart();
    ASSERT_TRUE(started);
    EXPECT_GE(started->lastForegroundRestartDate.microsecondsSince1970(), before.microsecondsSince1970());
    // With nothing stored there is no session to give and none to refresh, and asking for a
    // refresh is no error.
    EXPECT_EQ(started->getSession(), std::nullopt);
    EXPECT_NO_THROW(started->refreshSession());
    EXPECT_TRUE(refresher->refreshed().empty());

    const double now = foundation::Date::now().secondsSince1970();
    // With an hour left this session is not due, so the refresh closure leaves it alone. It also
    // shows that getSession reads the recorder on each call, since this value was stored after
    // start().
    const vccore::VCSession fresh{vccoretest::token({{"exp", now + 3600}, {"sub", "u"}}), "refresh-fresh"};
    vccore::SessionRecorder::shared().setValue(fresh);
    EXPECT_EQ(started->getSession(), fresh);
    started->refreshSession();
    EXPECT_TRUE(refresher->refreshed().empty());

    // Ten seconds before expiry counts as due, so the same closure now passes exactly this session
    // to the refresher.
    const vccore::VCSession due{vccoretest::token({{"exp", now + 10}, {"sub", "u"}}), "refresh-due"};
    vccore::SessionRecorder::shared().setValue(due);
    started->refreshSession();
    EXPECT_EQ(refresher->refreshed(), std::vector<vccore::VCSession>{due});

    // The argument picks the event: nullopt reports a refresh in the active app, while 1.5 reports
    // one after returning to the foreground, with the value as time_taken_seconds.
    started->onProactiveRefresh(std::nullopt);
    started->onProactiveRefresh(1.5);
    EXPECT_EQ(host.events.events(),
              (std::vector<Event>{{"VC_proactive_refresh_active_app", std::nullopt},
                                  {"VC_proactive_refresh_after_foreground", nlohmann::json{{"time_taken_seconds", 1.5}}}}));
    EXPECT_EQ(observer->starts(), 1u);
}

TEST_F(SetupTest, DidOpenAppBeforeSetupThrowsNotSetUpAndStartsNothing) {
    // Scripted to succeed, so an enforcement that did run would be counted below and could not
    // hide behind a failure of its own.
    auto enforcer = std::make_shared<ScriptedEnforcer>(ScriptedEnforcer::session({"access", "refresh"}));
    InjectedValues::sessionEnforcing().set(enforcer);

    const auto error = facadetest::errorOf([] { VeloraCloud::shared().didOpenApp(); });
    try {
        std::rethrow_exception(error);
    } catch (const VeloraCloudError& thrown) {
        EXPECT_EQ(thrown, VeloraCloudError::notSetUp());
    } catch (...) {
        ADD_FAILURE() << "not a VeloraCloudError: " << foundation::describe(error);
    }
    EXPECT_FALSE(VeloraCloud::shared().isSetup());
    // The upsert task would start only after enforcement.
    EXPECT_EQ(enforcer->calls(), 0);
    EXPECT_EQ(upserter->calls(), 0);
}

TEST_F(SetupTest, DidOpenAppOfflineWithoutStoredSessionReturnsAndStillUpserts) {
    Host host;
    host.setUp(kBaseURL);
    ASSERT_FALSE(vccore::SessionRecorder::shared().getValue());

    // Being offline without a session is not passed to the caller here, unlike the missing setup
    // in the test above.
    EXPECT_NO_THROW(VeloraCloud::shared().didOpenApp());

    // Waits for the call instead of reading the count at once, because the upsert may run after
    // didOpenApp has returned.
    EXPECT_TRUE(upserter->waitForCalls(1));
    EXPECT_FALSE(vccore::SessionRecorder::shared().getValue());
    // The real enforcer failed (it could not sign in while offline) and said so itself.
    bool enforcementReported = false;
    // Looks for any event carrying the failure prefix, since the test does not fix which failure
    // is named or whether other events surround it.
    for (const auto& event : host.events.events()) {
        enforcementReported = enforcementReported || event.name.starts_with(velmodels::String::namePrefix);
    }
    EXPECT_TRUE(enforcementReported);
}

TEST_F(SetupTest, AnalyticsConnectorOnlyOutsideExtensionsAndOnlyWithASchemaName) {
    struct Case {
        const char* label;
        bool isIOSExtension;
        std::optional<std::string> schemaName;
        int expectedReads;
        bool expectConnector;
    };
    // An extension must not even call the name reader, hence zero reads despite a usable name.
    // Outside an extension the reader is called once, and nullopt from it means no connector.
    for (const Case& c : {Case{"extension", true, "analytics", 0, false}, Case{"empty name", false, "", 1, true},
                          Case{"no name", false, std::nullopt, 1, false}}) {
        // Clears what the previous row left behind. Without an empty client slot the next setup
        // would be refused as a repeat, and a leftover connector would make a row look as if it
        // had installed one.
        InjectedValues::supabaseClient().set(nullptr);
        vc::AnalyticsDatabaseHolder::shared().connector.set(nullptr);
        Host host;
        host.schemaName = c.schemaName;
        host.setUp(kBaseURL, c.isIOSExtension);

        EXPECT_TRUE(VeloraCloud::shared().isSetup()) << c.label;
        EXPECT_EQ(host.schemaNameReads->load(), c.expectedReads) << c.label;
        EXPECT_EQ(vc::AnalyticsDatabaseHolder::shared().connector.get() != nullptr, c.expectConnector) << c.label;
    }
}

TEST_F(SetupTest, AThrowingSchemaNameCallbackStillFinishesSetup) {
    Host host;
    // The name reader throws in the middle of setup. The error must stay inside, cost nothing but
    // the connector, and leave client and forwarders working.
    VeloraCloud::shared().setup(kBaseURL, std::nullopt, std::nullopt, host.events.sink(), host.recordError(), false,
                                []() -> std::optional<std::string> { throw std::runtime_error("no settings"); },
                                false, nullptr);

    EXPECT_TRUE(VeloraCloud::shared().isSetup());
    EXPECT_EQ(vc::AnalyticsDatabaseHolder::shared().connector.get(), nullptr);
    // The forwarders are in place: the host still gets the framework's events.
    InjectedValues::trackEvent().get()("probe", std::nullopt);
    const auto events = host.events.events();
    // Exactly one event, so the failed reader is not reported through the host's event callback
    // either.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "VC_probe");
}

TEST_F(SetupTest, WithoutABaseURLTheTargetEnvironmentChoosesTheEndpoint) {
    ::setenv("VELORA_SANDBOX_URL", "http://127.0.0.1:9/sandbox", 1);
    ::setenv("VELORA_PRODUCTION_URL", "http://127.0.0.1:9/production", 1);
    struct Case {
        velmodels::EnvSwitchEnvironment target;
        std::optional<std::string> baseURL;
        const char* expectedPath;
    };
    // The first two rows give no URL, so the target environment selects the matching variable. In
    // the third the target is sandbox but a URL is given, and the given one wins.
    for (const Case& c : {Case{velmodels::EnvSwitchEnvironment::sandbox, std::nullopt, "/sandbox"},
                          Case{velmodels::EnvSwitchEnvironment::production, std::nullopt, "/production"},
                          Case{velmodels::EnvSwitchEnvironment::sandbox, "http://127.0.0.1:9/given", "/given"}}) {
        InjectedValues::supabaseClient().set(nullptr);
        // Set before setup, because the target is consulted while the client is being created.
        velmodels::VelEnvironmentManager::shared().setTargetEnvironment(c.target);
        Host host;
        host.setUp(c.baseURL);

        const auto client = InjectedValues::supabaseClient().get();
        ASSERT_TRUE(client) << c.expectedPath;
        EXPECT_NE(client->supabaseURL().find(c.expectedPath), std::string::npos) << client->supabaseURL();
    }
    ::unsetenv("VELORA_SANDBOX_URL");
    ::unsetenv("VELORA_PRODUCTION_URL");
}

TEST_F(SetupTest, ABaseURLTheClientRefusesLeavesTheFrameworkNotSetUp) {
    vctest::LogCapture logs;
    Host refused;
    refused.setUp("");
    EXPECT_FALSE(VeloraCloud::shared().isSetup());
    bool logged = false;
    for (const auto& record : logs.records()) {
        // Compares the start of the message, leaving room for details after it. The message is
        // optional, so it is tested before being read.
        logged = logged || (record.tag == "VeloraCloud" && record.level == vccommon::LogLevel::Kind::error &&
                            record.message && record.message->starts_with("Could not create the backend client"));
    }
    EXPECT_TRUE(logged);

    // A refused attempt does not count as a setup, so a second host can still succeed without any
    // slot being cleared first. The event then arrives at this host, which shows that its
    // forwarders are the ones installed.
    Host usable;
    usable.setUp(kBaseURL);
    EXPECT_TRUE(VeloraCloud::shared().isSetup());
    InjectedValues::trackEvent().get()("after", std::nullopt);
    const std::vector<Event> forwarded{{"VC_after", std::nullopt}};
    EXPECT_EQ(usable.events.events(), forwarded);
}

}  // namespace
