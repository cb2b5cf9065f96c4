/*
 * Drives ClaimsMonitor with a manual clock and an in-memory session store, so that ticks and
 * debounces happen when a test advances time. A typical test stores a session, moves the clock by
 * one period, then waits for the store's read count and the clock's waiters before it looks at the
 * published ids. Raising the reconnect flag leads, after the debounce, to a call on the injected
 * disconnector, and the claims change only if that call succeeds. The monitor works on its own
 * threads, so tests wait for conditions instead of sleeping. The last tests cover destroying the
 * monitor from those threads and the accepted range of periods.
 */
#include "VeloraCloud/identity/ClaimsMonitor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Error.hpp"
#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "Runtime/ManualClock.hpp"
#include "SessionTestSupport.hpp"
#include "VeloraCloud/database/PowerSyncSchemaDisconnector.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace std::chrono_literals;
using sessiontest::waitUntil;

// The session store the host would pass: the test puts sessions in and counts reads.
class FakeStore {
public:
    // Replaces the session under the lock, because the monitor may be reading it from its own
    // thread.
    void put(std::optional<vccore::VCSession> session) {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
    }
    // Copies the session and the callback under the lock but runs the callback after releasing it,
    // so a callback may use the store without deadlock. The count rises after the callback and
    // before the return, so a raised count means the tick has read the store, not that it has
    // finished.
    std::optional<vccore::VCSession> read() {
        std::function<void()> onRead;
        std::optional<vccore::VCSession> session;
        {
            std::lock_guard lock(mutex_);
            session = session_;
            onRead = onRead_;
        }
        if (onRead) onRead();
        reads_.fetch_add(1);
        return session;
    }
    int reads() const { return reads_.load(); }
    void setOnRead(std::function<void()> onRead) {
        std::lock_guard lock(mutex_);
        onRead_ = std::move(onRead);
    }

private:
    std::mutex mutex_;
    std::optional<vccore::VCSession> session_;
    std::function<void()> onRead_;
    std::atomic<int> reads_{0};
};

// Stands in for the sync service's disconnect. Its fields are atomic because the monitor calls it
// from a background thread while the test reads them.
class CountingDisconnector : public vccoreapi::PowerSyncSchemaDisconnecting {
public:
    void disconnect(bool clearLocal) override {
        // Stays set once any call asks to clear local data, so one check at the end covers all
        // earlier calls.
        if (clearLocal) clearedLocal.store(true);
        // Counted before the possible throw, so failed calls are included in the total.
        calls.fetch_add(1);
        if (fail.load()) throw foundation::NSError("PowerSync", 7, "sync service unreachable");
    }
    std::atomic<int> calls{0};
    std::atomic<bool> clearedLocal{false};
    std::atomic<bool> fail{false};
};

// Both values are in seconds: ticks are 10 ms apart and a debounce lasts 100 of them, so several
// ticks fit inside one pending reconnect.
constexpr double kPeriod = 0.01;
constexpr double kDebounce = 1.0;

class ClaimsMonitorTest : public ::testing::Test {
protected:
    // The injected slot is process-wide, so it is filled before a monitor is built and reset in
    // the destructor.
    ClaimsMonitorTest() { InjectedValues::powerSyncSchemaDisconnecting().set(disconnector); }
    ~ClaimsMonitorTest() override {
        // The monitor goes first, so it is released before the slot is emptied.
        monitor.reset();
        InjectedValues::powerSyncSchemaDisconnecting().resetForTesting();
    }

    double nowSeconds() const { return sessiontest::secondsSince1970(clock->now()); }

    // A stored session for `user`; `expiresIn` none leaves the token without "exp".
    vccore::VCSession session(const std::string& user, std::optional<std::string> organization,
                              std::optional<double> expiresIn = 3600.0) {
        // The session id is derived from the user, for example "session-user-1", so a test can
        // tell whose token the claims came from. A negative expiresIn gives a token that has
        // already expired.
        nlohmann::json claims{{"sub", user}, {"session_id", "session-" + user}};
        if (organization) claims["organization_id"] = *organization;
        if (expiresIn) claims["exp"] = nowSeconds() + *expiresIn;
        return {vccoretest::token(claims), "refresh-" + user};
    }

    void build(double debounce = kDebounce) {
        // The callbacks hold their own shared pointers to the store and clock, so a monitor thread
        // that is still running does not depend on the fixture's members.
        monitor = vc::ClaimsMonitor::make([store = store] { return store->read(); }, kPeriod,
                                          [clock = clock] { return foundation::Date::fromTimePoint(clock->now()); },
                                          debounce, clock);
    }

    // Starts the monitor and waits for its first tick to end.
    void startAndSettle() {
        monitor->start();
        // The first tick needs no clock advance. The read count shows that it began, and a waiter
        // on the clock shows that it ended and the ticker is waiting for the next period.
        waitUntil([&] { return store->reads() >= 1; });
        clock->waitForWaiters(1);
    }

    // Lets one more tick run and waits until the ticker (and, with a pending
    // reconnect, the debouncer) waits on the clock again.
    void nextTick(std::size_t waiters = 1) {
        // Taken before the clock moves; taken afterwards, it could already include the new tick,
        // and the wait would never end.
        const auto before = store->reads();
        clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kPeriod)));
        waitUntil([&] { return store->reads() > before; });
        clock->waitForWaiters(waiters);
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<CountingDisconnector> disconnector = std::make_shared<CountingDisconnector>();
    std::shared_ptr<vc::ClaimsMonitor> monitor;
};

TEST_F(ClaimsMonitorTest, ClaimsAppearOnTheFirstTickAfterASessionIsStoredAndOutliveIt) {
    build();
    startAndSettle();
    // Nothing has been stored yet, so the first tick leaves every claim empty.
    EXPECT_EQ(monitor->userId(), std::nullopt);
    EXPECT_EQ(monitor->organizationId(), std::nullopt);
    EXPECT_EQ(monitor->sessionId(), std::nullopt);

    nextTick();  // still nothing stored: the store is read again
    store->put(session("user-1", "org-1"));
    nextTick();
    EXPECT_EQ(monitor->userId(), "user-1");
    EXPECT_EQ(monitor->organizationId(), "org-1");
    EXPECT_EQ(monitor->sessionId(), "session-user-1");

    // Removing the stored session is not treated as a sign-out: the last claims stay, and without
    // a flag nothing is disconnected.
    store->put(std::nullopt);
    nextTick();
    EXPECT_EQ(monitor->userId(), "user-1");
    EXPECT_EQ(monitor->organizationId(), "org-1");
    EXPECT_EQ(disconnector->calls.load(), 0);
}

TEST_F(ClaimsMonitorTest, AnExpiredStoredTokenKeepsTheFlagUntilAFreshOneIsStored) {
    build();
    store->put(session("user-1", "org-1"));
    startAndSettle();

    monitor->flagPotentialReconnect();
    // The stored token expired ten seconds ago, so two ticks pass without a disconnect although
    // the flag is up.
    store->put(session("user-1", "org-1", -10.0));
    nextTick();
    nextTick();
    EXPECT_EQ(disconnector->calls.load(), 0);

    // No new flag: the one raised before the expired token is still set.
    store->put(session("user-2", "org-1"));
    // Two waiters are expected now: the ticker and the debounced reconnect that this tick
    // scheduled.
    nextTick(2);
    // Exactly the debounce length, which lets the pending reconnect run.
    clock->advance(std::chrono::seconds(1));
    waitUntil([&] { return monitor->userId() == "user-2"; });
    EXPECT_EQ(disconnector->calls.load(), 1);
    EXPECT_FALSE(disconnector->clearedLocal.load());
}

TEST_F(ClaimsMonitorTest, ATokenWithoutExpiryReconnectsAndAFlagWithoutSessionInMemoryWaits) {
    // The flag is raised before anything is in memory. The first session is then loaded without a
    // disconnect, as there is no earlier one to reconnect from, but the flag survives for the next
    // tick.
    build(0.0);
    monitor->flagPotentialReconnect();
    startAndSettle();  // nothing stored: the tick only refreshes
    store->put(session("user-1", std::nullopt, std::nullopt));
    nextTick();
    EXPECT_EQ(disconnector->calls.load(), 0);
    EXPECT_EQ(monitor->userId(), "user-1");

    nextTick();  // session in memory, flag still set: no debounce, reconnect at once
    waitUntil([&] { return disconnector->calls.load() == 1; });
}

TEST_F(ClaimsMonitorTest, SeveralReconnectsWithinOneDebounceDisconnectOnce) {
    build();
    store->put(session("user-1", "org-1"));
    startAndSettle();

    // Three flags in three ticks cover about 30 ms, well inside the one-second debounce.
    for (int i = 0; i < 3; ++i) {
        monitor->flagPotentialReconnect();
        nextTick(2);  // ticker and the pending reconnect both wait on the clock
    }
    EXPECT_EQ(disconnector->calls.load(), 0);

    // Stored after the last flag, so seeing user-2 shows that the reconnect reads the store when
    // it runs, not when it was requested.
    store->put(session("user-2", "org-1"));
    clock->advance(std::chrono::seconds(1));
    waitUntil([&] { return monitor->userId() == "user-2"; });
    EXPECT_EQ(disconnector->calls.load(), 1);
}

TEST_F(ClaimsMonitorTest, AnOrganisationChangePublishesOnce) {
    build(0.0);
    std::atomic<int> changes{0};
    // The callback takes no value, so the test counts notifications and reads the organisation
    // from the monitor.
    auto subscription = monitor->organizationIdPublisher().sink([&] { changes.fetch_add(1); });

    // changesAfter is a running total. Going from none to "org-1" at start counts as the first
    // change, so a step that keeps the organisation repeats the previous number.
    struct Step {
        std::string user;
        std::optional<std::string> organization;
        int changesAfter;
    };
    const Step steps[] = {
        {"user-2", "org-1", 1},         // same organisation as the first read
        {"user-3", "org-2", 2},         // another organisation
        {"user-4", std::nullopt, 3},    // the claim is gone
        {"user-5", std::nullopt, 3},    // still none
        {"user-6", "org-3", 4},         // one reconnect later: nothing else was sent meanwhile
    };

    store->put(session("user-1", "org-1"));
    startAndSettle();
    EXPECT_EQ(changes.load(), 1);
    for (const auto& step : steps) {
        // Every step has a new user, which gives the test a sign that the reconnect is done even
        // when the organisation stays the same.
        store->put(session(step.user, step.organization));
        monitor->flagPotentialReconnect();
        // With a zero debounce the reconnect does not wait on the clock, so one waiter, the
        // ticker, is enough.
        nextTick();
        // The value is sent just after the claims are updated, on the reconnect's thread.
        waitUntil([&] { return monitor->userId() == step.user && changes.load() >= step.changesAfter; });
        // The wait accepts more notifications than expected, so the exact number is checked here;
        // a late extra one would show in the next step.
        EXPECT_EQ(changes.load(), step.changesAfter) << step.user;
        EXPECT_EQ(monitor->organizationId(), step.organization) << step.user;
    }
}

TEST_F(ClaimsMonitorTest, AFailedDisconnectIsLoggedAndLeavesTheClaims) {
    vctest::LogCapture logs;
    disconnector->fail.store(true);
    build(0.0);
    store->put(session("user-1", "org-1"));
    startAndSettle();

    store->put(session("user-2", "org-2"));
    monitor->flagPotentialReconnect();
    nextTick();
    // A failed reconnect changes no claim, so the error record is the signal that it has ended.
    waitUntil([&] {
        for (const auto& record : logs.records()) {
            if (record.tag == "VeloraCloud/ClaimsMonitor" && record.methodName == "scheduleDebouncedReconnect()" &&
                record.message && record.message->starts_with("Failed to refresh powersync connection, error = ") &&
                record.level == vccommon::LogLevel::Kind::error) {
                return true;
            }
        }
        return false;
    });
    EXPECT_EQ(monitor->userId(), "user-1");
    EXPECT_EQ(monitor->organizationId(), "org-1");

    // The in-flight mark was cleared: a later flag reconnects.
    disconnector->fail.store(false);
    monitor->flagPotentialReconnect();
    nextTick();
    waitUntil([&] { return monitor->userId() == "user-2"; });
    // Two calls: the one that failed and the one that worked.
    EXPECT_EQ(disconnector->calls.load(), 2);
}

TEST_F(ClaimsMonitorTest, ReleasingTheMonitorFromInsideItsOwnTickEndsIt) {
    build();
    // Watches the monitor without keeping it alive. The fixture's pointer is moved into held,
    // which leaves that as the only strong reference the test owns.
    std::weak_ptr<vc::ClaimsMonitor> watched = monitor;
    auto held = std::make_shared<std::shared_ptr<vc::ClaimsMonitor>>(std::move(monitor));
    auto heldMutex = std::make_shared<std::mutex>();
    // The tick itself still holds the monitor; dropping the last other
    // reference here makes the tick's release destroy it on the ticker thread.
    store->setOnRead([held, heldMutex] {
        // Declared before the lock, so it is destroyed after the mutex is released; a monitor that
        // ended here would not be torn down with the lock held.
        std::shared_ptr<vc::ClaimsMonitor> last;
        std::lock_guard lock(*heldMutex);
        last = std::move(*held);
    });
    {
        // Under the lock, so the tick cannot drop the reference before start() returns.
        std::lock_guard lock(*heldMutex);
        (*held)->start();
    }
    waitUntil([&] { return watched.expired(); });
    // One read in total: no further tick ran after the reference was dropped.
    EXPECT_EQ(store->reads(), 1);
}

TEST_F(ClaimsMonitorTest, ReleasingTheMonitorFromInsideItsReconnectEndsIt) {
    build(0.0);
    store->put(session("user-1", "org-1"));
    startAndSettle();

    std::weak_ptr<vc::ClaimsMonitor> watched = monitor;
    auto held = std::make_shared<std::shared_ptr<vc::ClaimsMonitor>>(std::move(monitor));
    auto heldMutex = std::make_shared<std::mutex>();
    // Drops the test's reference from inside the disconnect call, so the reconnect itself is left
    // to release the monitor on its own thread.
    class ReleasingDisconnector : public vccoreapi::PowerSyncSchemaDisconnecting {
    public:
        ReleasingDisconnector(std::shared_ptr<std::shared_ptr<vc::ClaimsMonitor>> held,
                              std::shared_ptr<std::mutex> mutex)
            : held_(std::move(held)), mutex_(std::move(mutex)) {}
        void disconnect(bool) override {
            // Outlives the lock for the same reason as in the tick test above.
            std::shared_ptr<vc::ClaimsMonitor> last;
            std::lock_guard lock(*mutex_);
            last = std::move(*held_);
        }

    private:
        std::shared_ptr<std::shared_ptr<vc::ClaimsMonitor>> held_;
        std::shared_ptr<std::mutex> mutex_;
    };
    // Put in the slot after the monitor has started, so the test relies on the slot being read
    // when the reconnect runs.
    InjectedValues::powerSyncSchemaDisconnecting().set(std::make_shared<ReleasingDisconnector>(held, heldMutex));

    {
        // Keeps the disconnect callback from moving the pointer away while the flag is being
        // raised through it.
        std::lock_guard lock(*heldMutex);
        (*held)->flagPotentialReconnect();
    }
    // The clock is advanced directly because nextTick() waits for the ticker to return to the
    // clock, and this ticker may end with the monitor.
    clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kPeriod)));
    waitUntil([&] { return watched.expired(); });
}

TEST(ClaimsMonitorConstruction, RefusesPeriodsOutsideItsRange) {
    auto read = [] { return std::optional<vccore::VCSession>{}; };
    auto now = [] { return foundation::Date::now(); };
    EXPECT_THROW(vc::ClaimsMonitor::make(read, std::numeric_limits<double>::infinity(), now, 1.0),
                 std::invalid_argument);
    // As nanoseconds 1e12 seconds is 1e21, while a signed 64-bit count ends near 9.2e18. The limit
    // holds for the period and for the debounce.
    EXPECT_THROW(vc::ClaimsMonitor::make(read, 1e12, now, 1.0), std::invalid_argument);
    EXPECT_THROW(vc::ClaimsMonitor::make(read, 1.0, now, 1e12), std::invalid_argument);
    // Negative values are accepted for both arguments; only the infinite and very large ones above
    // are refused.
    EXPECT_NO_THROW(vc::ClaimsMonitor::make(read, -1.0, now, -1.0));
}

}  // namespace
