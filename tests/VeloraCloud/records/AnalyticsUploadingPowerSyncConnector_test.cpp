/*
 * Tests the connector that drains the analytics queue, from the timer tick down to the rows left
 * in the database. A test runs a cycle either by advancing a manual clock and waiting for the
 * cycle to end, or by calling uploadData() directly, where a failure reaches the test as an
 * exception. The recording uploader then shows what was sent and in which order, and the table
 * counts show what was deleted. The database holder and the injected uploader are process-wide
 * slots, so the fixture fills them before each test and clears them afterwards.
 */
#include "VeloraCloud/records/AnalyticsUploadingPowerSyncConnector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <stdexcept>

#include "AnalyticsQueue.hpp"
#include "Runtime/CancellationError.hpp"
#include "Runtime/ManualClock.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "VeloraCloud/records/AnalyticsSlots.hpp"
#include "VeloraCloud/records/AnalyticsUploadingError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "support/EventRecorder.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace analyticstest;
using vc::AnalyticsUploadingPowerSyncConnector;

// Compared as whole strings by LogLines::count(), so punctuation and dashes must match the
// connector's text exactly.
const std::string kAlreadyInProgress = "PowerSyncUploadDebug: Upload already in progress. Skipping this cycle.";
const std::string kPauseActive = "PowerSyncUploadDebug Rate-limit pause active — skipping this cycle";
const std::string kPauseStarted = "PowerSyncUploadDebug HTTP 429 received — pausing uploads for 60 seconds";
const std::string kConsentRevoked =
    "PowerSyncUploadDebug analytics consent revoked — discarding batch without upload";
const std::string kNotInjected = "PowerSyncUploadDebug analyticsUploading not injected — skipping upload";

std::vector<std::string> eventIds(const std::vector<Analytics::Event>& events) {
    std::vector<std::string> result;
    for (const auto& event : events) result.push_back(event.id);
    return result;
}

std::vector<std::string> parameterIds(const std::vector<Analytics::Parameter>& parameters) {
    std::vector<std::string> result;
    for (const auto& parameter : parameters) result.push_back(parameter.id);
    return result;
}

// Event ids in local-time order: queueEvents gives the last id the earliest time.
std::vector<std::string> idsByLocalTime(int count, int from, int to) {
    // With count 120, ranks 0 to 50 give "e00119" down to "e00070"; `to` is not included.
    std::vector<std::string> result;
    for (int rank = from; rank < to; ++rank) result.push_back(eventId(count - 1 - rank));
    return result;
}

std::vector<std::string> parametersOf(const std::vector<std::string>& events, int parametersEach) {
    std::vector<std::string> result;
    for (const auto& id : events) {
        // substr(1) drops the "e" and stoi the zeros, so "e00070" gives 70. The result keeps the
        // order of the events passed in, which is how the tests expect parameters to be sent.
        const int index = std::stoi(id.substr(1));
        for (int p = 0; p < parametersEach; ++p) result.push_back(parameterId(index, p));
    }
    return result;
}

class AnalyticsConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = openAnalyticsDatabase(dir);
        uploader = std::make_shared<RecordingUploader>(clock, database);
        InjectedValues::analyticsUploading().set(uploader);
        vc::AnalyticsDatabaseHolder::shared().database.set(database);
    }
    void TearDown() override {
        // A test's connector is a local of its body, so it is destroyed before these slots are
        // cleared.
        vc::AnalyticsDatabaseHolder::shared().database.set(nullptr);
        InjectedValues::analyticsUploading().resetForTesting();
    }

    // A connector whose timer only fires when the test moves the clock; the
    // wait between chunks is left out unless a test asks for it.
    std::unique_ptr<AnalyticsUploadingPowerSyncConnector> makeConnector(
        std::function<bool()> consent = [] { return true; }, runtime::Clock::Duration pause = {}) {
        vc::AnalyticsUploadOptions options;
        // The uploader stamps its calls from the same clock, which makes call times comparable
        // with the connector's waits.
        options.clock = clock;
        options.pauseBetweenChunks = pause;
        options.startCycle = cycles.starter();
        return std::make_unique<AnalyticsUploadingPowerSyncConnector>(std::move(consent), options);
    }

    // Moves the clock to the next tick and waits until that tick's cycle is over.
    void tickAndWait(std::size_t cycleNumber) {
        // The timer must already be waiting when the clock moves: a deadline taken after the
        // advance would lie 5 s further on, and this advance would bring no tick. The cycle number
        // is the total ended so far, so consecutive calls pass 1, 2, 3.
        clock->waitForWaiters(1);
        clock->advance(5s);
        ASSERT_TRUE(cycles.waitForEnded(cycleNumber));
    }

    // Declared first so it is destroyed last, after the fixture's handle on the database whose
    // file lies in it.
    vctest::TempDir dir{"vc-analytics"};
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<powersync::PowerSyncDatabase> database;
    std::shared_ptr<RecordingUploader> uploader;
    CycleCounter cycles;
    LogLines logs;
};

// Drives one tick's cycle through its chunks: the clock moves 200 ms once the
// cycle waits between two of them.
TEST_F(AnalyticsConnectorTest, TickUploadsChunksOf50InLocalTimeOrderAndDeletesEachBeforeTheNext) {
    queueEvents(*database, 120, 3);
    auto connector = makeConnector([] { return true; }, 200ms);
    const auto start = clock->steadyNow();

    clock->waitForWaiters(1);
    clock->advance(5s);
    // Two waits separate three chunks, so the clock moves twice; waiting for the call first makes
    // sure the chunk before the wait has been sent.
    for (std::size_t call = 1; call <= 2; ++call) {
        ASSERT_TRUE(uploader->waitForCalls(call));
        clock->waitForWaiters(2);  // the timer and the wait between chunks
        clock->advance(200ms);
    }
    ASSERT_TRUE(cycles.waitForEnded(1));

    const auto calls = uploader->calls();
    ASSERT_EQ(calls.size(), 3u);
    // Chunk i covers local-time ranks bounds[i] up to bounds[i + 1]: 0-49, 50-99 and 100-119.
    const int bounds[] = {0, 50, 100, 120};
    const runtime::Clock::Duration expectedAt[] = {5s, 5200ms, 5400ms};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto expectedEvents = idsByLocalTime(120, bounds[i], bounds[i + 1]);
        EXPECT_EQ(eventIds(calls[i].events), expectedEvents);
        EXPECT_EQ(parameterIds(calls[i].parameters), parametersOf(expectedEvents, 3));
        EXPECT_EQ(calls[i].at - start, expectedAt[i]);
        // Gives 120, 70 and 20: each earlier chunk is already deleted when the next upload starts.
        EXPECT_EQ(calls[i].eventsQueuedDuringCall, 120 - bounds[i]);
    }
    EXPECT_EQ(calls[0].events.front().name, "screen_view");
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
    EXPECT_EQ(logs.count("PowerSyncUploadDebug Uploaded 50 event(s)"), 2u);
    EXPECT_EQ(logs.count("PowerSyncUploadDebug Uploaded 20 event(s)"), 1u);
}

// A manual clock that also notes how long each wait on it was asked to last.
class WaitNotingClock final : public runtime::Clock {
public:
    explicit WaitNotingClock(std::shared_ptr<runtime::ManualClock> inner) : inner_(std::move(inner)) {}
    SystemTime now() const override { return inner_->now(); }
    SteadyTime steadyNow() const override { return inner_->steadyNow(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   SteadyTime deadline) const override {
        {
            // The length is noted before the inner wait, which blocks, so waits() can already show
            // a wait in progress. The scope releases mutex_ first; holding it would block waits()
            // until the wait ended.
            std::lock_guard noted(mutex_);
            waits_.push_back(deadline - inner_->steadyNow());
        }
        inner_->waitUntil(lock, cv, deadline);
    }
    std::vector<Duration> waits() const {
        std::lock_guard noted(mutex_);
        return waits_;
    }

private:
    std::shared_ptr<runtime::ManualClock> inner_;
    mutable std::mutex mutex_;
    mutable std::vector<Duration> waits_;
};

// Only the clock and the way cycles start are replaced: the intervals are
// the defaults, a tick every 5 s and 200 ms between chunks.
TEST_F(AnalyticsConnectorTest, ByDefaultTicksCome5SecondsApartAndChunks200MillisecondsApart) {
    // One event more than a chunk of 50 is the least that causes a wait between chunks.
    queueEvents(*database, 51, 0);
    auto noting = std::make_shared<WaitNotingClock>(clock);
    vc::AnalyticsUploadOptions options;
    options.clock = noting;
    options.startCycle = cycles.starter();
    AnalyticsUploadingPowerSyncConnector connector([] { return true; }, options);
    const auto start = clock->steadyNow();

    clock->waitForWaiters(1);
    EXPECT_EQ(noting->waits(), (std::vector<runtime::Clock::Duration>{5s}));
    clock->advance(5s);
    ASSERT_TRUE(uploader->waitForCalls(1));
    clock->waitForWaiters(2);  // the timer and the wait between chunks
    auto waits = noting->waits();
    // The timer and the cycle wait on different threads, so the order of their entries is not
    // fixed. 5 s appears twice: the wait for the first tick and the timer's wait for the second.
    std::sort(waits.begin(), waits.end());
    EXPECT_EQ(waits, (std::vector<runtime::Clock::Duration>{200ms, 5s, 5s}));
    clock->advance(200ms);
    ASSERT_TRUE(cycles.waitForEnded(1));

    const auto calls = uploader->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].at - start, 5s);
    EXPECT_EQ(calls[1].at - start, 5200ms);
}

TEST_F(AnalyticsConnectorTest, RateLimitOnSecondChunkKeepsTheRestAndPausesUntilThePauseHasPassed) {
    queueEvents(*database, 120, 2);
    uploader->behaviour = [](std::size_t call) {
        // Call numbers start at 0, so this refuses the second chunk; the first 50 events are sent
        // and deleted by then.
        if (call == 1) throw vc::AnalyticsUploadingError::rateLimited();
    };
    auto connector = makeConnector();

    tickAndWait(1);  // t = 5 s: the pause runs to 65 s
    ASSERT_EQ(uploader->calls().size(), 2u);
    EXPECT_EQ(logs.count(kPauseStarted), 1u);
    const auto kept = idsByLocalTime(120, 50, 120);
    // ids() returns rows by id while kept runs by local time, the reverse, hence the sort.
    auto keptSorted = kept;
    std::sort(keptSorted.begin(), keptSorted.end());
    EXPECT_EQ(ids(*database, "event"), keptSorted);
    auto keptParameters = parametersOf(keptSorted, 2);
    EXPECT_EQ(ids(*database, "parameter"), keptParameters);

    // Tick n comes at 5n seconds. Ticks 2 to 12 fall inside the pause, and each adds one line, so
    // by tick 12 there are 11.
    for (std::size_t tick = 2; tick <= 12; ++tick) {  // t = 10 s ... 60 s
        tickAndWait(tick);
        EXPECT_EQ(logs.count(kPauseActive), tick - 1);
    }
    EXPECT_EQ(uploader->calls().size(), 2u);

    // A tick exactly at the end of the pause already uploads again. The 70 kept events go out as
    // chunks of 50 and 20 in this one cycle.
    tickAndWait(13);  // t = 65 s: the pause has ended
    const auto calls = uploader->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(eventIds(calls[2].events), idsByLocalTime(120, 50, 100));
    EXPECT_EQ(eventIds(calls[3].events), idsByLocalTime(120, 100, 120));
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
}

TEST_F(AnalyticsConnectorTest, UploadCycleEndsWithTheUploadersErrorWithoutPausing) {
    queueEvents(*database, 60, 1);
    uploader->behaviour = [](std::size_t call) {
        if (call == 0) throw std::runtime_error("server unavailable");
        if (call == 1) throw vc::AnalyticsUploadingError::rateLimited();
    };
    auto connector = makeConnector();

    // An ordinary error leaves all 60 events queued and starts no pause, so the next call tries to
    // upload at once.
    EXPECT_THROW(connector->uploadData(*database), std::runtime_error);
    EXPECT_EQ(countRows(*database, "event"), 60);
    EXPECT_EQ(logs.count(kPauseStarted), 0u);

    try {
        connector->uploadData(*database);
        ADD_FAILURE() << "a rate limit ends the cycle with rateLimited";
    } catch (const vc::AnalyticsUploadingError& error) {
        EXPECT_EQ(error, vc::AnalyticsUploadingError::rateLimited());
    }
    // Inside the pause uploadData() returns normally without reaching the uploader, so the call
    // count stays at 2.
    connector->uploadData(*database);
    EXPECT_EQ(logs.count(kPauseActive), 1u);
    EXPECT_EQ(uploader->calls().size(), 2u);
    EXPECT_EQ(countRows(*database, "event"), 60);
}

TEST_F(AnalyticsConnectorTest, ConsentOffDiscardsEveryQueuedEventAndParameterWithoutUploading) {
    queueEvents(*database, 70, 2);
    // A parameter without its event. Discarding must clear it too, whereas the upload path leaves
    // such rows in place (see RowsBecomeRecordsColumnByColumn).
    database->execute("INSERT INTO parameter (id, event_id) VALUES ('orphan', 'gone')");
    auto connector = makeConnector([] { return false; });

    connector->uploadData(*database);

    EXPECT_TRUE(uploader->calls().empty());
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
    // 70 events exceed one chunk, yet one line is expected: the discard is not logged per chunk.
    EXPECT_EQ(logs.count(kConsentRevoked), 1u);
}

TEST_F(AnalyticsConnectorTest, WithoutAnUploaderEveryTickKeepsTheRows) {
    queueEvents(*database, 10, 1);
    InjectedValues::analyticsUploading().set(nullptr);
    auto connector = makeConnector();

    tickAndWait(1);
    tickAndWait(2);

    EXPECT_EQ(logs.count(kNotInjected), 2u);
    EXPECT_EQ(countRows(*database, "event"), 10);
    EXPECT_EQ(countRows(*database, "parameter"), 10);
}

TEST_F(AnalyticsConnectorTest, FailedConsentReadKeepsEverythingAndTheNextCycleRuns) {
    queueEvents(*database, 10, 2);
    // Captured by reference so the same connector sees the consent source recover between the two
    // cycles.
    bool readFails = true;
    auto connector = makeConnector([&readFails] {
        if (readFails) throw std::runtime_error("profiles unreadable");
        return true;
    });

    // An unreadable consent is treated neither as yes nor as no: nothing is uploaded and nothing
    // discarded.
    EXPECT_THROW(connector->uploadData(*database), std::runtime_error);
    EXPECT_TRUE(uploader->calls().empty());
    EXPECT_EQ(countRows(*database, "event"), 10);
    EXPECT_EQ(countRows(*database, "parameter"), 20);

    readFails = false;
    connector->uploadData(*database);
    EXPECT_EQ(uploader->calls().size(), 1u);
    EXPECT_EQ(countRows(*database, "event"), 0);
}

// Uploads stay stopped while the consent cannot be read; the host hears of
// it once when a failing streak starts, and again only after a read succeeded.
TEST_F(AnalyticsConnectorTest, FailedConsentReadIsAnErrorReportedOncePerFailingStreak) {
    const std::string kConsentUnknown =
        "PowerSyncUploadDebug analytics consent unknown — keeping batch for a later cycle";
    InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
    vctest::EventRecorder events{vctest::EventRecorder::Slots::trackError};
    vctest::LogCapture captured;
    queueEvents(*database, 2, 0);
    // Each entry is one consent read. The first failure of a streak logs at error level and
    // repeats at info, so these six give error, info, info, nothing, error, info.
    const bool outcomes[] = {false, false, false, true, false, false};
    std::size_t read = 0;
    auto connector = makeConnector([&] {
        // The index moves once per read, so the table only fits if a cycle reads consent once; two
        // events make a single chunk.
        if (!outcomes[read++]) throw std::runtime_error("profiles unreadable");
        return true;
    });

    std::vector<vccommon::LogLevel::Kind> levels;
    for (std::size_t cycle = 0; cycle < std::size(outcomes); ++cycle) {
        if (outcomes[cycle]) {
            connector->uploadData(*database);
        } else {
            EXPECT_THROW(connector->uploadData(*database), std::runtime_error);
        }
    }
    for (const auto& record : captured.records()) {
        if (record.message != kConsentUnknown) continue;
        EXPECT_EQ(record.tag, "VeloraCloud/AnalyticsUploadingPowerSyncConnector");
        EXPECT_EQ(record.methodName, "uploadData(database:)");
        levels.push_back(record.level);
        if (record.level == vccommon::LogLevel::Kind::error) {
            EXPECT_EQ(record.errorDescription, "profiles unreadable");
        }
    }
    using Kind = vccommon::LogLevel::Kind;
    EXPECT_EQ(levels, (std::vector<Kind>{Kind::error, Kind::info, Kind::info, Kind::error, Kind::info}));
    const nlohmann::json parameters{{"error", "profiles unreadable"}};
    // Five failed reads report twice, once for each streak.
    EXPECT_EQ(events.events(), (std::vector<vctest::EventRecorder::Event>{
                                   {"analytics_consent_read", parameters, vctest::EventRecorder::Channel::trackError},
                                   {"analytics_consent_read", parameters, vctest::EventRecorder::Channel::trackError}}));
    EXPECT_EQ(uploader->calls().size(), 1u);
    // The fixture's TearDown does not touch the logger slot, so the test puts it back itself.
    InjectedValues::logger().resetForTesting();
}

TEST_F(AnalyticsConnectorTest, ManyEventsWithManyParametersUploadAndDeleteCompletely) {
    queueEvents(*database, 2000, 20);
    auto connector = makeConnector();

    connector->uploadData(*database);

    const auto calls = uploader->calls();
    // 2000 events at 50 per chunk make 40 calls, each with 50 * 20 = 1000 parameters, all in one
    // cycle.
    ASSERT_EQ(calls.size(), 40u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.events.size(), 50u);
        EXPECT_EQ(call.parameters.size(), 1000u);
    }
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
}

// How many "?" one statement may bind in this SQLite build.
std::int64_t hostParameterLimit(powersync::Queries& database) {
    std::int64_t limit = 32766;  // the default since SQLite 3.32
    const std::string prefix = "MAX_VARIABLE_NUMBER=";
    // A build with a limit of its own lists it as, for example, "MAX_VARIABLE_NUMBER=250000"; the
    // part after the prefix is the number. Without such an entry the default stands.
    for (const auto& option :
         database.getAll("PRAGMA compile_options", [](const powersync::SqlCursor& c) { return c.getString(0); })) {
        if (option.rfind(prefix, 0) == 0) limit = std::stoll(option.substr(prefix.size()));
    }
    return limit;
}

// One chunk carrying more parameters than SQLite binds in one statement:
// deleting them with one "?" each in one statement would fail after the
// upload, and the chunk would be sent again at every cycle.
TEST_F(AnalyticsConnectorTest, ChunkWithMoreParametersThanOneStatementBindsIsDeleted) {
    queueEvents(*database, 50, 0);
    // Rounds down and adds one to end up just above the limit: 32766 / 50 = 655, plus 1 is 656,
    // and 50 * 656 = 32800.
    const std::int64_t parametersEach = hostParameterLimit(*database) / 50 + 1;
    // The recursive part counts from 0 to parametersEach - 1 and the join with event repeats it
    // for each of the 50 events, so thousands of rows need only one bound value.
    database->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
        "INSERT INTO parameter (id, event_id, key) SELECT event.id || '-' || n.i, event.id, 'k' FROM event, n",
        {parametersEach});
    auto connector = makeConnector();

    connector->uploadData(*database);

    ASSERT_EQ(uploader->calls().size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(uploader->calls()[0].parameters.size()), 50 * parametersEach);
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
}

TEST_F(AnalyticsConnectorTest, FailedDeleteKeepsTheChunksEventsWithTheirParametersForTheNextCycle) {
    queueEvents(*database, 5, 2);
    // The trigger aborts every parameter delete, so the upload succeeds and the cleanup after it
    // fails.
    database->execute(
        "CREATE TRIGGER refuse_parameter_delete BEFORE DELETE ON parameter BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    auto connector = makeConnector();

    EXPECT_THROW(connector->uploadData(*database), powersync::SqliteError);
    // Event rows must survive along with their parameters; if the events were deleted alone, the
    // upload path would no longer pick up the parameters.
    EXPECT_EQ(countRows(*database, "event"), 5);
    EXPECT_EQ(countRows(*database, "parameter"), 10);

    database->execute("DROP TRIGGER refuse_parameter_delete");
    connector->uploadData(*database);
    const auto calls = uploader->calls();
    // The chunk counts as unsent until its delete succeeds, so the uploader gets the same events
    // twice.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(eventIds(calls[1].events), eventIds(calls[0].events));
    EXPECT_EQ(countRows(*database, "event"), 0);
    EXPECT_EQ(countRows(*database, "parameter"), 0);
}

TEST_F(AnalyticsConnectorTest, RowsBecomeRecordsColumnByColumn) {
    // The compared columns hold different values, so a swap of two of them would show. created_at
    // and updated_at are filled but have no place in the expected event.
    database->execute(
        "INSERT INTO event (id, name, user_id, organization_id, session_id, platform_app_bundle_id, platform, "
        "app_version, platform_version, device_model, ip_address, country, region, city, timezone, local_time, "
        "utc_time, is_first_time_user, device_language, screen_resolution, user_agent, network_type, referrer, "
        "source, created_at, updated_at) VALUES ('full', 'n', 'u', 'o', 's', 'b', 'ios', '1.2', '17.0', 'iPhone', "
        "'10.0.0.1', 'DE', 'BE', 'Berlin', 'Europe/Berlin', '2024-01-01T10:00:00', '2024-01-01T09:00:00', 1, 'de', "
        "'1170x2532', 'agent', 'wifi', 'ref', 'src', '2024-01-01 09:00:00.000000Z', '2024-01-01 09:00:00.000000Z')");
    // Values of the wrong type: text where a number belongs and a number where text belongs. The
    // later local_time puts this event second.
    database->execute(
        "INSERT INTO event (id, local_time, is_first_time_user, device_language) "
        "VALUES ('odd', '2024-01-01T11:00:00', 'yes', 42)");
    database->execute("INSERT INTO parameter (id, event_id, key, value, type) VALUES ('p1', 'full', 'k', 'v', 't')");
    // Neither this parameter nor the next belongs to an event in the chunk, so they are neither
    // sent nor deleted.
    database->execute("INSERT INTO parameter (id, key) VALUES ('no-event', 'k')");
    database->execute("INSERT INTO parameter (id, event_id) VALUES ('orphan', 'gone')");
    auto connector = makeConnector();

    connector->uploadData(*database);

    const auto calls = uploader->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].events.size(), 2u);
    Analytics::Event full;
    full.id = "full";
    full.name = "n";
    full.userId = "u";
    full.organizationId = "o";
    full.sessionId = "s";
    full.platformAppBundleId = "b";
    full.platform = "ios";
    full.appVersion = "1.2";
    full.platformVersion = "17.0";
    full.deviceModel = "iPhone";
    full.ipAddress = "10.0.0.1";
    full.country = "DE";
    full.region = "BE";
    full.city = "Berlin";
    full.timezone = "Europe/Berlin";
    full.localTime = "2024-01-01T10:00:00";
    full.utcTime = "2024-01-01T09:00:00";
    full.isFirstTimeUser = true;
    full.deviceLanguage = "de";
    full.screenResolution = "1170x2532";
    full.userAgent = "agent";
    full.networkType = "wifi";
    full.referrer = "ref";
    full.source = "src";
    EXPECT_EQ(calls[0].events[0], full) << calls[0].events[0];

    const Analytics::Event& odd = calls[0].events[1];
    EXPECT_EQ(odd.id, "odd");
    EXPECT_EQ(odd.isFirstTimeUser, std::nullopt);  // text in an integer column
    EXPECT_EQ(odd.deviceLanguage, "42");
    EXPECT_EQ(odd.name, std::nullopt);

    Analytics::Parameter parameter;
    parameter.id = "p1";
    parameter.eventId = "full";
    parameter.key = "k";
    parameter.value = "v";
    parameter.type = "t";
    EXPECT_EQ(calls[0].parameters, std::vector<Analytics::Parameter>{parameter});
    EXPECT_EQ(ids(*database, "event"), std::vector<std::string>{});
    EXPECT_EQ(ids(*database, "parameter"), (std::vector<std::string>{"no-event", "orphan"}));
}

TEST_F(AnalyticsConnectorTest, TicksUseTheDatabaseTheHolderHasAtThatTick) {
    queueEvents(*database, 3, 1);
    // Emptied before the connector exists: the first tick finds no database and ends without an
    // upload, and the second picks up the one set in between. No new connector is needed.
    vc::AnalyticsDatabaseHolder::shared().database.set(nullptr);
    auto connector = makeConnector();

    tickAndWait(1);
    EXPECT_TRUE(uploader->calls().empty());

    vc::AnalyticsDatabaseHolder::shared().database.set(database);
    tickAndWait(2);
    EXPECT_EQ(uploader->calls().size(), 1u);
    EXPECT_EQ(countRows(*database, "event"), 0);
}

// Order proven by stamps: the second tick's cycle ends while the first
// cycle's upload call is still in flight.
TEST_F(AnalyticsConnectorTest, TickDuringARunningCycleLogsAndEnds) {
    queueEvents(*database, 10, 1);
    std::promise<void> release;
    // std::function needs a copyable callable, so the lambda holds a shared_future; a plain future
    // can only be moved.
    std::shared_future<void> released = release.get_future().share();
    uploader->behaviour = [released](std::size_t) { released.wait(); };
    auto connector = makeConnector();

    clock->waitForWaiters(1);
    clock->advance(5s);
    ASSERT_TRUE(uploader->waitForCalls(1));
    // One waiter, not two: the first cycle is blocked in the uploader, not on the clock, so only
    // the timer waits.
    clock->waitForWaiters(1);
    clock->advance(5s);
    // The first cycle to end is the second tick's, since the other one is held until release.
    ASSERT_TRUE(cycles.waitForEnded(1));
    EXPECT_EQ(logs.count(kAlreadyInProgress), 1u);
    EXPECT_EQ(countRows(*database, "event"), 10);

    release.set_value();
    ASSERT_TRUE(cycles.waitForEnded(2));
    EXPECT_EQ(uploader->calls().size(), 1u);
    EXPECT_EQ(countRows(*database, "event"), 0);
}

TEST_F(AnalyticsConnectorTest, DestroyingTheConnectorEndsARunningCycleAtItsNextWait) {
    queueEvents(*database, 60, 0);
    auto connector = makeConnector([] { return true; }, 200ms);
    clock->waitForWaiters(1);
    clock->advance(5s);
    ASSERT_TRUE(uploader->waitForCalls(1));
    // The second waiter is the cycle between its chunks, after it deleted the first 50 events.
    clock->waitForWaiters(2);

    connector.reset();

    // The clock has not moved since, so it is the destruction that ends the wait. The 10 events of
    // the second chunk stay queued.
    ASSERT_TRUE(cycles.waitForEnded(1));
    EXPECT_EQ(uploader->calls().size(), 1u);
    EXPECT_EQ(countRows(*database, "event"), 10);
}

}  // namespace
