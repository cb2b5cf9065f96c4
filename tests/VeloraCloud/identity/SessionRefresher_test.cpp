/*
 * Checks when a session is exchanged for a new one, and what the caller, the native refresher and
 * the store see of it. The fixture puts a fake into the native refreshing slot, and the refreshers
 * under test write to the fixture's `stored` through their callback. Tests therefore compare the
 * returned session, the recorded calls and the stored value. The slots are shared state that
 * outlives a fixture, so they are reset after each test.
 */
#include "VeloraCloud/identity/SessionRefresher.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "SessionTestSupport.hpp"
#include "VeloraCloud/identity/SessionRefresh.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"

namespace {

using namespace sessiontest;
using vccore::VCSession;

const VCSession kRefreshed{"refreshed-access", "refreshed-refresh"};

class FakeNativeRefresher : public vc::NativeSessionRefreshing {
public:
    std::vector<VCSession> calls;
    bool fail = false;

    VCSession refreshSession(const VCSession& session) override {
        // Recorded before the failure branch, so a refused attempt counts as a call too.
        calls.push_back(session);
        if (fail) {
            throw vccore::SessionRefreshRateLimited();
        }
        return kRefreshed;
    }
};

class FakeEnforcer : public vccore::SessionEnforcing {
public:
    explicit FakeEnforcer(VCSession session) : session_(std::move(session)) {}
    VCSession enforce() override { return session_; }

private:
    VCSession session_;
};

class SessionRefresherTest : public ::testing::Test {
protected:
    void SetUp() override { InjectedValues::nativeSessionRefreshing().set(native); }
    void TearDown() override {
        InjectedValues::nativeSessionRefreshing().resetForTesting();
        InjectedValues::sessionRefreshing().resetForTesting();
    }

    std::shared_ptr<FakeNativeRefresher> native = std::make_shared<FakeNativeRefresher>();
    std::optional<VCSession> stored = VCSession{"old-access", "old-refresh"};
    vc::SessionRefresher refresher{[this](const VCSession& session) { stored = session; }};
    foundation::Date now = foundation::Date::fromSecondsSince1970(1'704'067'200);
};

TEST_F(SessionRefresherTest, RefreshIfNeededRefreshesWithinSixtySecondsOrWithoutAReadableExpiry) {
    const double t = now.secondsSince1970();
    struct Case {
        const char* name;
        VCSession session;
        bool refreshes;
    };
    // The limit is inclusive: an expiry of now + 60 s is refreshed and now + 61 s is left alone. A
    // token whose expiry can't be read counts as due.
    const Case cases[] = {
        {"exactly 60 s left", sessionExpiringIn(t, 60, "a"), true},
        {"61 s left", sessionExpiringIn(t, 61, "b"), false},
        {"already expired", sessionExpiringIn(t, -10, "c"), true},
        {"unreadable expiry", {"not-a-token", "refresh-d"}, true},
        {"no exp claim", {vccoretest::token({{"sub", "e"}}), "refresh-e"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        native->calls.clear();
        // A refreshing case leaves `kRefreshed` here, and the 61 s case that follows one must find
        // the old value untouched.
        stored = VCSession{"old-access", "old-refresh"};
        const auto result = refresher.refreshIfNeeded(c.session, now);
        if (c.refreshes) {
            EXPECT_EQ(result, kRefreshed);
            EXPECT_EQ(native->calls, std::vector<VCSession>{c.session});
            EXPECT_EQ(stored, kRefreshed);
        } else {
            EXPECT_EQ(result, c.session);
            EXPECT_TRUE(native->calls.empty());
            EXPECT_EQ(stored, (VCSession{"old-access", "old-refresh"}));
        }
    }
}

TEST_F(SessionRefresherTest, FailedRefreshLeavesTheStoredSessionAsItWas) {
    native->fail = true;
    // The native error reaches the caller unchanged, and the store callback must not have run by
    // then.
    EXPECT_THROW(refresher.refresh({"a", "b"}), vccore::SessionRefreshRateLimited);
    EXPECT_EQ(stored, (VCSession{"old-access", "old-refresh"}));
}

TEST_F(SessionRefresherTest, EnforceAndRefreshRefreshesASessionWithHoursLeft) {
    // `enforceAndRefresh` is given no refresher, so the one it should use goes into the slot.
    InjectedValues::sessionRefreshing().set(
        std::make_shared<vc::SessionRefresher>([this](const VCSession& session) { stored = session; }));
    // 10800 s left is far above the 60 s limit, so `refreshIfNeeded` would return this session as
    // it is; here it must be refreshed regardless.
    const auto fresh = sessionExpiringIn(now.secondsSince1970(), 3 * 3600, "fresh");
    FakeEnforcer enforcer(fresh);
    EXPECT_EQ(vc::enforceAndRefresh(enforcer), kRefreshed);
    EXPECT_EQ(native->calls, std::vector<VCSession>{fresh});
    EXPECT_EQ(stored, kRefreshed);
}

}  // namespace
