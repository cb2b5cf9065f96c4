/*
 * Runs a ProactiveSessionObserver against a manual clock and a fake store. The observer's blocking
 * start runs on its own thread and calls back into the store to read the session, refresh it and
 * report the refresh. The store counts these calls under one mutex and signals a condition
 * variable, so the tests wait for events instead of sleeping. A test advances the clock or posts
 * the foreground notification only after such a wait, which keeps the order fixed.
 */
#include "VeloraCloudCore/ProactiveSessionObserver.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Error.hpp"
#include "Runtime/ManualClock.hpp"
#include "TestTokens.hpp"
#include "support/LogCapture.hpp"

namespace {

using foundation::Date;
using namespace std::chrono_literals;
using vccore::ProactiveSessionObserver;
using vccore::VCSession;

// A stored session and a refresh that the observer drives, recording the
// clock time of each refresh and each callback.
class ObservedStore {
public:
    explicit ObservedStore(std::shared_ptr<runtime::ManualClock> clock) : clock_(std::move(clock)) {}

    Date now() const { return Date::fromTimePoint(clock_->now()); }

    void store(std::optional<VCSession> session) {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
    }
    // The expiry sits in the token's "exp" claim, where the observer has to find it.
    static VCSession expiringAt(Date expiry) {
        return {vccoretest::token({{"sub", "u"}, {"exp", expiry.secondsSince1970()}}), "refresh"};
    }

    std::optional<VCSession> get() {
        std::lock_guard lock(mutex_);
        // Counting reads lets a test see that a check took place even when it led to no refresh.
        ++reads_;
        changed_.notify_all();
        return session_;
    }

    void refresh() {
        if (refreshTakes_ > 0ms) {
            // Simulates a slow refresh. The clock moves before the mutex is taken, so anything
            // woken by it can still enter the store, and the time recorded below is that of
            // completion.
            clock_->advance(refreshTakes_);
        }
        std::lock_guard lock(mutex_);
        // Recorded before the possible throw, so that failed refreshes count too.
        refreshes_.push_back(now());
        changed_.notify_all();
        if (failRefresh_) {
            throw foundation::NSError("TestRefresh", 1, "refused");
        }
        session_ = expiringAt(now() + 1h);
    }

    void reported(std::optional<double> seconds) {
        std::lock_guard lock(mutex_);
        reports_.push_back(seconds);
        changed_.notify_all();
    }

    void waitForRefreshes(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Counts run from the start of the test and are compared with "at least", so an event that
        // came before the wait is not missed.
        changed_.wait(lock, [&] { return refreshes_.size() >= count; });
    }
    void waitForReads(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reads_ >= count; });
    }
    void waitForReports(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reports_.size() >= count; });
    }
    std::vector<Date> refreshes() {
        std::lock_guard lock(mutex_);
        return refreshes_;
    }
    std::vector<std::optional<double>> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    // Set before the observer runs.
    std::chrono::milliseconds refreshTakes_{0};
    bool failRefresh_ = false;

private:
    std::shared_ptr<runtime::ManualClock> clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<VCSession> session_;
    std::size_t reads_ = 0;
    std::vector<Date> refreshes_;
    std::vector<std::optional<double>> reports_;
};

class ProactiveSessionObserverTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The stop has to come before the join: start returns only once the observer is stopped. A
        // test that joined the thread itself leaves it not joinable.
        observer_.stop();
        if (runner_.joinable()) {
            runner_.join();
        }
    }

    void run(Date lastForeground) {
        runner_ = std::thread([this, lastForeground] {
            observer_.start([this] { return store_.get(); }, [this] { store_.refresh(); },
                            [this](std::optional<double> seconds) { store_.reported(seconds); }, lastForeground);
        });
    }

    std::shared_ptr<runtime::ManualClock> clock_ = std::make_shared<runtime::ManualClock>();
    foundation::NotificationCenter center_;
    // Takes the clock, a one-hour interval, a leeway of 60 seconds, the notification center and
    // the notification name. The clock and the center are declared above because members are
    // initialized in declaration order.
    ProactiveSessionObserver observer_{{clock_, 1h, 60s, &center_, "TestForeground"}};
    ObservedStore store_{clock_};
    std::thread runner_;
};

TEST_F(ProactiveSessionObserverTest, ADueSessionIsRefreshedAtStartAndTheTimeSinceTheForegroundReported) {
    // With 30 seconds left the session is inside the 60-second leeway and due at once.
    store_.store(ObservedStore::expiringAt(store_.now() + 30s));
    store_.refreshTakes_ = 500ms;
    run(store_.now() - 2s);
    store_.waitForReports(1);
    EXPECT_EQ(store_.refreshes().size(), 1u);
    ASSERT_TRUE(store_.reports().front().has_value());
    // The foreground lies 2 s before the start and the refresh takes 0.5 s, so the report after it
    // says 2.5.
    EXPECT_DOUBLE_EQ(*store_.reports().front(), 2.5);
}

TEST_F(ProactiveSessionObserverTest, ASessionIsRefreshedWhenItComesWithinTheLeewayOfItsExpiry) {
    const auto start = store_.now();
    store_.store(ObservedStore::expiringAt(start + 120s));
    run(start);
    clock_->waitForWaiters(1);
    EXPECT_TRUE(store_.refreshes().empty()) << "61 s or more left: not due";

    // After 59 s there are 61 s left, one too many. The next second brings it to 60, which is
    // within the leeway.
    clock_->advance(59s);
    clock_->waitForWaiters(1);
    clock_->advance(1s);
    store_.waitForReports(1);
    EXPECT_EQ(store_.refreshes(), std::vector<Date>{start + 60s});
    // This refresh was prompted by the clock, not by a foreground, so there is no time to report.
    EXPECT_EQ(store_.reports().front(), std::nullopt);

    // The refreshed session lasts an hour: the next refresh is due 59 minutes on.
    clock_->waitForWaiters(1);
    clock_->advance(59min);
    store_.waitForReports(2);
    EXPECT_EQ(store_.refreshes().back(), start + 60s + 59min);
}

TEST_F(ProactiveSessionObserverTest, TheForegroundNotificationPromptsACheck) {
    store_.store(ObservedStore::expiringAt(store_.now() + 2h));
    store_.refreshTakes_ = 1500ms;
    run(store_.now());
    // Lets the check at start happen first, so that the second read can be put down to the
    // notification.
    store_.waitForReads(1);
    center_.post("TestForeground");
    store_.waitForReads(2);
    EXPECT_TRUE(store_.refreshes().empty()) << "a fresh session is not refreshed";

    // A token without an expiry counts as due, so the next check refreshes it.
    store_.store(VCSession{vccoretest::token({{"sub", "u"}}), "refresh"});
    center_.post("TestForeground");
    store_.waitForReports(1);
    ASSERT_TRUE(store_.reports().front().has_value());
    // The clock moves only during the refresh, so the time since the notification is exactly its
    // 1.5 s.
    EXPECT_DOUBLE_EQ(*store_.reports().front(), 1.5);
}

TEST_F(ProactiveSessionObserverTest, AFailedRefreshIsLoggedAndTriedAgainAfterAFullInterval) {
    vctest::LogCapture logs;
    const auto start = store_.now();
    // A token that cannot be decoded counts as due as well.
    store_.store(VCSession{"not-a-token", "refresh"});
    store_.failRefresh_ = true;
    run(start);
    store_.waitForRefreshes(1);
    clock_->waitForWaiters(1);
    // Stops one minute short of the interval, then completes it. The expected times, start and
    // start + 1h, show that there was no earlier retry.
    clock_->advance(59min);
    clock_->waitForWaiters(1);
    clock_->advance(1min);
    store_.waitForRefreshes(2);
    EXPECT_EQ(store_.refreshes(), (std::vector<Date>{start, start + 1h}));
    // Reports follow successful refreshes only.
    EXPECT_TRUE(store_.reports().empty());
    EXPECT_TRUE(logs.hasMessage("Proactive refresh failed"));
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("not-a-token"), std::string::npos);
    }
}

TEST_F(ProactiveSessionObserverTest, WithoutASessionNothingIsRefreshedAndStopEndsTheObserver) {
    run(store_.now());
    store_.waitForReads(1);
    center_.post("TestForeground");
    store_.waitForReads(2);
    observer_.stop();
    // Returns only if stop ended the observer. With the thread gone, no late refresh can slip past
    // the check below.
    runner_.join();
    EXPECT_TRUE(store_.refreshes().empty());
}

}  // namespace
