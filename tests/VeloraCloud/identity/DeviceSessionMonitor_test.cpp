#include "VeloraCloud/identity/DeviceSessionMonitor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "Runtime/Executor.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/NetworkObserver.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"
#include "support/FixedUserDatabase.hpp"

namespace {

using namespace std::chrono_literals;
using vc::DeviceSessionMonitor;
using VelUserCore::DeviceSession;
using Rows = std::vector<DeviceSession>;

constexpr auto kBound = 10s;

DeviceSession session(std::string id, std::optional<std::string> deviceId) {
    DeviceSession row;
    row.id = std::move(id);
    row.userId = "u1";
    row.deviceId = std::move(deviceId);
    return row;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> idsOf(const Rows& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Steps in the order they happened, from any thread, waited for with a bound.
class Journal {
public:
    void record(const std::string& step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(step);
        changed_.notify_all();
    }
    std::vector<std::string> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    std::size_t count(const std::string& step) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), step));
    }
    bool waitForCount(const std::string& step, std::size_t atLeast) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] {
            return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), step)) >= atLeast;
        });
    }
    // The steps named in `names`, in order, leaving out all others.
    std::vector<std::string> only(const std::vector<std::string>& names) const {
        std::vector<std::string> kept;
        for (const auto& step : steps()) {
            if (std::find(names.begin(), names.end(), step) != names.end()) kept.push_back(step);
        }
        return kept;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> steps_;
};

// Stands between the monitor and the real watch of the rows: journals
// "subscribed" once a subscription is in place and "delivered" for each list
// handed on, counts the live subscriptions, and once closed hands nothing on
// (waiting for a hand-over under way), so no new work reaches the monitor.
class GatedWatch {
public:
    explicit GatedWatch(std::shared_ptr<Journal> journal) : state_(std::make_shared<State>(std::move(journal))) {}

    combine::AnyPublisher<Rows> publisher() const {
        auto upstream = vc::VelDatabase::shared().watch<DeviceSession>();
        return combine::AnyPublisher<Rows>([state = state_, upstream](combine::Subscriber<Rows> down) {
            auto cancelUpstream = upstream.subscribe(combine::Subscriber<Rows>{
                [state, down](const Rows& rows) {
                    std::shared_lock lock(state->gate);
                    if (!state->open) return;
                    state->journal->record("delivered");
                    down.receiveValue(rows);
                },
                down.receiveCompletion,
            });
            ++state->live;
            state->journal->record("subscribed");
            auto done = std::make_shared<std::atomic<bool>>(false);
            return combine::CancelAction([state, cancelUpstream, done] {
                if (done->exchange(true)) return;
                cancelUpstream();
                --state->live;
            });
        });
    }

    void close() {
        std::unique_lock lock(state_->gate);
        state_->open = false;
    }
    int live() const { return state_->live.load(); }

private:
    struct State {
        explicit State(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}
        std::shared_ptr<Journal> journal;
        std::shared_mutex gate;
        bool open = true;
        std::atomic<int> live{0};
    };
    std::shared_ptr<State> state_;
};

using vctest::FixedUserDatabase;

// The local sign-out the default operation reaches through its slot.
class FakeSignOut : public vccoreapi::SignOutLocalDeviceManaging {
public:
    explicit FakeSignOut(std::shared_ptr<Journal> journal, std::function<void()> behaviour = [] {})
        : journal_(std::move(journal)), behaviour_(std::move(behaviour)) {}
    void signOutLocalDevice() override {
        journal_->record("signOut");
        behaviour_();
    }

private:
    std::shared_ptr<Journal> journal_;
    std::function<void()> behaviour_;
};

// One monitor on a user database of its own, with its own executor. Reads
// ("read") and subscriptions go through the journal; a probe keeps the live
// query of the rows running from the seeding on, so that every write made
// while the monitor is subscribed reaches it. Every other operation is the
// default unless the test gives its own.
class MonitorHarness {
public:
    MonitorHarness() {
        powersync::DatabaseOptions options;
        options.watchThrottle = 5ms;
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{DeviceSession::table()}}, (dir_ / "user.sqlite").string(), nullptr,
            std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedUserDatabase>(database_));
        probe_ = db().watch<DeviceSession>().sink([this](const Rows& rows) {
            std::lock_guard lock(probeMutex_);
            probeLatest_ = rows;
            probeCount_++;
            probeChanged_.notify_all();
        });
    }

    ~MonitorHarness() {
        quiesce();
        monitor_.reset();
        probe_.cancel();
        InjectedValues::userDatabaseAccessing().resetForTesting();
    }

    MonitorHarness(const MonitorHarness&) = delete;
    MonitorHarness& operator=(const MonitorHarness&) = delete;

    static vc::VelDatabase& db() { return vc::VelDatabase::shared(); }

    // Stores `rows` as the table's content once the live query runs, and
    // returns when the probe has seen that content.
    void seed(const Rows& rows) {
        for (int attempt = 0; attempt < 50 && !probeSawAny(); ++attempt) {
            db().localUpsert(session("warm-up", "warm-up-" + std::to_string(attempt)));
            waitForProbe([&] { return probeCount_ > 0; }, 200ms);
        }
        ASSERT_TRUE(probeSawAny()) << "the live query never started";
        db().localDelete<DeviceSession>("warm-up");
        if (!rows.empty()) db().localUpsert(rows);
        const auto stored = idsOf(db().read<DeviceSession>(velmodels::ReadMode::local));
        ASSERT_TRUE(waitForProbe([&] { return idsOf(probeLatest_) == stored; }, kBound));
    }

    // Builds the monitor; it starts observing at once.
    // Its first read waits until the harness listens to both publishers.
    void start(DeviceSessionMonitor::Operations operations = {}) {
        std::promise<void> listening;
        operations.readDeviceSessions = [journal = journal_, listened = listening.get_future().share()] {
            listened.wait();
            journal->record("read");
            return db().read<DeviceSession>(velmodels::ReadMode::local);
        };
        operations.watchDeviceSessions = [watch = watch_] { return watch.publisher(); };
        monitor_ = DeviceSessionMonitor::make(std::move(operations), *executor_);
        changes_ = monitor_->objectWillChange().sink([journal = journal_] { journal->record("change"); });
        signOuts_ = monitor_->didSignOut().sink([journal = journal_] { journal->record("didSignOut"); });
        listening.set_value();
    }

    // Waits until the monitor has subscribed `count` times in all: each
    // subscription follows the processing of a read and, after the first,
    // of a delivered list.
    void waitSubscribed(std::size_t count) const {
        ASSERT_TRUE(journal_->waitForCount("subscribed", count)) << "subscriptions: " << journal_->count("subscribed");
    }

    // Afterwards no list reaches the monitor and none of its work is left.
    void quiesce() {
        watch_.close();
        executor_.reset();
    }

    DeviceSessionMonitor& monitor() const { return *monitor_; }
    const std::shared_ptr<Journal>& journal() const { return journal_; }
    const GatedWatch& watch() const { return watch_; }

    // Whether the probe's latest list has `count` rows (bounded wait).
    bool waitForProbeRows(std::size_t count) {
        return waitForProbe([&] { return probeLatest_.size() == count; }, kBound);
    }

private:
    // `condition` runs with the probe's state locked.
    bool waitForProbe(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
        std::unique_lock lock(probeMutex_);
        return probeChanged_.wait_for(lock, bound, condition);
    }
    bool probeSawAny() {
        std::lock_guard lock(probeMutex_);
        return probeCount_ > 0;
    }

    vctest::TempDir dir_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
    std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
    GatedWatch watch_{journal_};
    std::unique_ptr<runtime::Executor> executor_ = std::make_unique<runtime::Executor>();

    std::mutex probeMutex_;
    std::condition_variable probeChanged_;
    Rows probeLatest_;
    std::size_t probeCount_ = 0;
    combine::AnyCancellable probe_;

    std::shared_ptr<DeviceSessionMonitor> monitor_;
    combine::AnyCancellable changes_;
    combine::AnyCancellable signOuts_;
};

// File roots in a temp folder (the stored session and the device identifier
// with them), a signed-in account that is not anonymous, an online device,
// and a local sign-out that journals; the module logger reports errors nowhere.
class DeviceSessionMonitorTest : public ::testing::Test {
protected:
    DeviceSessionMonitorTest() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        vccore::NetworkObserver::setConnectivitySource([this] { return online_.load(); });
        storeToken(false);
    }
    ~DeviceSessionMonitorTest() override {
        InjectedValues::signOutLocalDeviceManaging().resetForTesting();
        vccore::NetworkObserver::setConnectivitySource({});
        InjectedValues::logger().resetForTesting();
    }

    // With `isAnonymous` none, the token carries no such claim.
    static void storeToken(std::optional<bool> isAnonymous) {
        nlohmann::json claims{{"sub", "u1"}, {"exp", 1900000000}};
        if (isAnonymous) claims["is_anonymous"] = *isAnonymous;
        vccore::SessionRecorder::shared().setValue(vccore::VCSession{vccoretest::token(claims), "refresh"});
    }

    static void signOutThrough(const std::shared_ptr<Journal>& journal, std::function<void()> behaviour = [] {}) {
        InjectedValues::signOutLocalDeviceManaging().set(std::make_shared<FakeSignOut>(journal, std::move(behaviour)));
    }

    // This installation's identifier as the device-ID store keeps it (upper case).
    static std::string storedDeviceID() {
        const auto identifier = vccore::DeviceIDRecorder::shared().getValue(0, true);
        EXPECT_TRUE(identifier.has_value());
        return identifier ? identifier->uuidString() : std::string();
    }

    vctest::ScopedFileRoots roots_;
    vctest::LogCapture logs_;
    std::atomic<bool> online_{true};
};

TEST_F(DeviceSessionMonitorTest, AnonymousUnreadableOrOfflineStoresNothingAndSignsNobodyOut) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"anonymous token", [] { storeToken(true); }},
        {"token without the claim", [] { storeToken(std::nullopt); }},
        {"no stored session", [] { vccore::SessionRecorder::shared().setValue(std::nullopt); }},
        {"offline", [this] { online_ = false; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        storeToken(false);
        online_ = true;
        testCase.arrange();
        MonitorHarness harness;
        signOutThrough(harness.journal());
        harness.seed({session("s1", "another-device")});
        harness.start();
        harness.waitSubscribed(1);
        MonitorHarness::db().localUpsert(session("s2", "yet-another-device"));
        harness.waitSubscribed(2);

        EXPECT_TRUE(harness.monitor().values().empty());
        EXPECT_EQ(harness.journal()->count("delivered"), 1U);
        EXPECT_EQ(harness.journal()->count("change"), 0U);
        EXPECT_EQ(harness.journal()->count("signOut"), 0U);
        EXPECT_EQ(harness.journal()->count("didSignOut"), 0U);
    }
}

TEST_F(DeviceSessionMonitorTest, KeepsThisDeviceWhoseRowDiffersInLetterCaseAndTellsOfEachChange) {
    const auto deviceID = storedDeviceID();
    ASSERT_NE(deviceID, lowercased(deviceID));
    MonitorHarness harness;
    signOutThrough(harness.journal());
    harness.seed({session("s1", lowercased(deviceID))});
    harness.start();
    harness.waitSubscribed(1);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(harness.journal()->count("change"), 1U);

    MonitorHarness::db().localUpsert(session("s2", "another-device"));
    harness.waitSubscribed(2);

    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(harness.journal()->count("change"), 2U);
    EXPECT_EQ(harness.journal()->count("signOut"), 0U);
    // The delivered list is processed first, then read again before the next subscription.
    EXPECT_EQ(harness.journal()->only({"read", "subscribed", "change"}),
              (std::vector<std::string>{"read", "change", "subscribed", "change", "read", "subscribed"}));
}

TEST_F(DeviceSessionMonitorTest, SignsOutOnceWhenThisDeviceRowIsGoneAndThenObservesAgain) {
    const auto deviceID = storedDeviceID();
    MonitorHarness harness;
    signOutThrough(harness.journal());
    harness.seed({session("mine", deviceID), session("other", "another-device")});
    harness.start();
    harness.waitSubscribed(1);
    EXPECT_EQ(harness.journal()->count("signOut"), 0U);

    MonitorHarness::db().localDelete<DeviceSession>("mine");
    harness.waitSubscribed(2);
    EXPECT_EQ(harness.journal()->count("signOut"), 1U);
    EXPECT_EQ(harness.journal()->count("didSignOut"), 1U);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"other"}));

    // Still observing: the device's row comes back, and nobody is signed out again.
    MonitorHarness::db().localUpsert(session("mine-again", deviceID));
    harness.waitSubscribed(3);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"mine-again", "other"}));
    EXPECT_EQ(harness.journal()->only({"change", "signOut", "didSignOut", "subscribed"}),
              (std::vector<std::string>{"change", "subscribed", "change", "signOut", "didSignOut", "subscribed",
                                        "change", "subscribed"}));
}

TEST_F(DeviceSessionMonitorTest, FirstReadDecidesBySameDeviceIdentifierOrMissingOnes) {
    struct Case {
        const char* name;
        std::optional<std::string> deviceID;
        std::vector<std::optional<std::string>> rowDeviceIDs;
        bool signsOut;
    };
    const std::vector<Case> cases{
        {"own row in other case", "AB-12", {"other", "ab-12"}, false},
        {"only other devices", "AB-12", {"other"}, true},
        {"only a row without device", "AB-12", {std::nullopt}, true},
        {"no identifier, rows with devices", std::nullopt, {"other", "ab-12"}, true},
        {"no identifier, a row without device", std::nullopt, {"other", std::nullopt}, false},
        {"no rows at all", "AB-12", {}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        MonitorHarness harness;
        Rows rows;
        for (const auto& rowDeviceID : testCase.rowDeviceIDs) {
            rows.push_back(session("s" + std::to_string(rows.size()), rowDeviceID));
        }
        harness.seed(rows);
        harness.start({
            .getDeviceID = [deviceID = testCase.deviceID] { return deviceID; },
            .signOut = [journal = harness.journal()] { journal->record("signOut"); },
        });
        harness.waitSubscribed(1);

        EXPECT_EQ(harness.journal()->count("signOut"), testCase.signsOut ? 1U : 0U);
        EXPECT_EQ(harness.journal()->count("didSignOut"), testCase.signsOut ? 1U : 0U);
        // An empty first read equals the initial empty list: nothing is accepted.
        EXPECT_EQ(harness.journal()->count("change"), rows.empty() ? 0U : 1U);
        EXPECT_EQ(idsOf(harness.monitor().values()), idsOf(rows));
    }
}

TEST_F(DeviceSessionMonitorTest, RemovingEveryRowSignsOut) {
    MonitorHarness harness;
    signOutThrough(harness.journal());
    harness.seed({session("mine", storedDeviceID())});
    harness.start();
    harness.waitSubscribed(1);
    MonitorHarness::db().localDelete<DeviceSession>("mine");
    harness.waitSubscribed(2);
    EXPECT_TRUE(harness.monitor().values().empty());
    EXPECT_EQ(harness.journal()->count("signOut"), 1U);
    EXPECT_EQ(harness.journal()->count("didSignOut"), 1U);
}

TEST_F(DeviceSessionMonitorTest, FailedSignOutIsLoggedSendsNothingAndObservingGoesOn) {
    MonitorHarness harness;
    signOutThrough(harness.journal(), [] { throw std::runtime_error("anonymous sign-in refused"); });
    harness.seed({session("other", "another-device")});
    harness.start();
    harness.waitSubscribed(1);
    MonitorHarness::db().localUpsert(session("other-2", "another-device-2"));
    harness.waitSubscribed(2);

    EXPECT_EQ(harness.journal()->count("signOut"), 2U);
    EXPECT_EQ(harness.journal()->count("didSignOut"), 0U);
    std::vector<vccommon::LogRecord> failures;
    for (const auto& record : logs_.records()) {
        if (record.tag == "VeloraCloud/DeviceSessionMonitor") failures.push_back(record);
    }
    ASSERT_EQ(failures.size(), 2U);
    for (const auto& record : failures) {
        EXPECT_EQ(record.context, "VeloraCloud");
        EXPECT_EQ(record.methodName, "speculateSignOutFromElsewhere()");
        EXPECT_EQ(record.message, "Failed to sign out, error = anonymous sign-in refused");
        EXPECT_EQ(record.level, vccommon::LogLevel::Kind::error);
        EXPECT_EQ(record.errorDescription, "anonymous sign-in refused");
    }
}

// The host may empty the logger slot; a failed sign-out then goes unlogged.
TEST_F(DeviceSessionMonitorTest, FailedSignOutWithTheLoggerSlotEmptyStillKeepsObserving) {
    InjectedValues::logger().set(nullptr);
    MonitorHarness harness;
    signOutThrough(harness.journal(), [] { throw std::runtime_error("anonymous sign-in refused"); });
    harness.seed({session("other", "another-device")});
    harness.start();
    harness.waitSubscribed(1);
    MonitorHarness::db().localUpsert(session("other-2", "another-device-2"));
    harness.waitSubscribed(2);

    EXPECT_EQ(harness.journal()->count("signOut"), 2U);
    EXPECT_EQ(harness.journal()->count("didSignOut"), 0U);
    for (const auto& record : logs_.records()) EXPECT_NE(record.tag, "VeloraCloud/DeviceSessionMonitor");
}

TEST_F(DeviceSessionMonitorTest, IgnoringUpdatesStopsTakingListsAndUnsettingItReadsAgain) {
    const auto deviceID = storedDeviceID();
    MonitorHarness harness;
    signOutThrough(harness.journal());
    harness.seed({session("mine", deviceID)});
    harness.start();
    harness.waitSubscribed(1);

    // "subscribed" is journaled while the first start is still under way, and
    // a start under way subscribes whatever ignoringUpdates says; setting it
    // again ends the subscription that start has stored since.
    bool ended = false;
    for (int attempt = 0; attempt < 5000 && !ended; ++attempt) {
        harness.monitor().setIgnoringUpdates(true);
        ended = harness.watch().live() == 0;
        if (!ended) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(harness.monitor().ignoringUpdates());
    EXPECT_EQ(harness.journal()->count("read"), 1U);
    MonitorHarness::db().localUpsert(session("other", "another-device"));
    // The probe shares the monitor's live query: once it has the change, a
    // subscribed monitor would have had it too.
    ASSERT_TRUE(harness.waitForProbeRows(2));
    EXPECT_EQ(harness.journal()->count("delivered"), 0U);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"mine"}));

    harness.monitor().setIgnoringUpdates(false);
    EXPECT_FALSE(harness.monitor().ignoringUpdates());
    harness.waitSubscribed(2);
    EXPECT_EQ(harness.journal()->count("read"), 2U);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"mine", "other"}));
    EXPECT_EQ(harness.journal()->count("signOut"), 0U);

    // Still taking lists after the restart.
    MonitorHarness::db().localUpsert(session("third", "third-device"));
    harness.waitSubscribed(3);
    EXPECT_EQ(idsOf(harness.monitor().values()), (std::vector<std::string>{"mine", "other", "third"}));
}

TEST_F(DeviceSessionMonitorTest, OverlappingStartsAndDeliveriesLeaveExactlyOneSubscription) {
    const auto deviceID = storedDeviceID();
    MonitorHarness harness;
    signOutThrough(harness.journal());
    harness.seed({session("mine", deviceID)});
    harness.start();
    harness.waitSubscribed(1);

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 100; ++i) harness.monitor().setIgnoringUpdates(i % 2 == 0);
        });
    }
    threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 30; ++i) MonitorHarness::db().localUpsert(session("row-" + std::to_string(i), "device"));
    });
    go = true;
    for (auto& thread : threads) thread.join();
    harness.monitor().setIgnoringUpdates(false);
    harness.quiesce();

    EXPECT_EQ(harness.watch().live(), 1);
    EXPECT_FALSE(harness.monitor().ignoringUpdates());
    EXPECT_EQ(harness.journal()->count("signOut"), 0U);
}

// The shared monitor starts observing with the default operations; here its
// first read fails, which ends that attempt silently. The shared monitor is
// built once per process, so the test needs a process of its own (as CTest
// runs every case).
class UnreachableUserDatabase : public vc::UserDatabaseAccessing {
public:
    explicit UnreachableUserDatabase(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override {
        journal_->record("asked");
        throw std::runtime_error("database unreachable");
    }
    void clear(bool) override {}

private:
    std::shared_ptr<Journal> journal_;
};

TEST_F(DeviceSessionMonitorTest, SlotDefaultIsTheOneSharedMonitorWhichStartsObserving) {
    auto journal = std::make_shared<Journal>();
    InjectedValues::userDatabaseAccessing().set(std::make_shared<UnreachableUserDatabase>(journal));
    const auto first = InjectedValues::deviceSessionMonitoring().get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, std::static_pointer_cast<vc::DeviceSessionMonitoring>(DeviceSessionMonitor::shared()));
    InjectedValues::deviceSessionMonitoring().resetForTesting();
    EXPECT_EQ(InjectedValues::deviceSessionMonitoring().get(), first);

    EXPECT_TRUE(journal->waitForCount("asked", 1));
    EXPECT_TRUE(first->values().empty());
    InjectedValues::userDatabaseAccessing().resetForTesting();
}

}  // namespace
