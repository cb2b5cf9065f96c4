/*
 * Tests the watch queries, which deliver values from other threads whenever the watched tables
 * change. Each test subscribes, writes rows until a delivery arrives, and then looks at what was
 * collected. The checks cover what a watch fixes at the moment of the call, what it looks up again
 * for each delivery, how cancelling and slow callbacks affect other subscriptions, and what
 * happens when a watch cannot be set up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "UserCoreQueriesFixture.hpp"

namespace {

using namespace std::chrono_literals;
using VelUserCore::Theme;
using VelUserCore::UserProfile;

class UserCoreWatchQueriesTest : public vctest::UserCoreQueriesFixture {
protected:
    // A watch starts on the pool after it is asked for, and writes that land
    // before its first read are part of that read, not changes. So write
    // fresh rows until `delivered` has grown by one (bounded).
    template <typename V, typename Write>
    static bool writeUntilDelivered(vctest::Delivered<V>& delivered, Write write) {
        // Counting from the present size lets a test call this several times on one collector and
        // wait for a new delivery each time.
        const auto before = delivered.values().size();
        // At most 50 rounds of 200 ms, so a watch that never delivers fails after about 10 seconds
        // instead of hanging. The round number goes to `write` so that it can make a different row
        // each time.
        for (int i = 0; i < 50; ++i) {
            write(i);
            if (delivered.waitFor(before + 1, 200ms)) {
                return true;
            }
        }
        return false;
    }
};

// The user's theme id is read when watchCurrentTheme() is called, and later profile changes do not
// move the watch to another theme.
TEST_F(UserCoreWatchQueriesTest, CurrentThemeWatchKeepsTheThemeIdOfTheCall) {
    signIn("u1");
    db().localUpsert(profile("u1", "t1"));
    db().localUpsert(std::vector<Theme>{theme("t1", "dark"), theme("t2", "light")});

    // Declared before the subscription and therefore destroyed after it, because the callback
    // holds a reference to it.
    vctest::Delivered<std::optional<Theme>> delivered;
    const auto subscription =
        db().watchCurrentTheme().sink([&](const std::optional<Theme>& value) { delivered.add(value); });

    // Moves the user to t2 after the watch was made. The writes that follow add unrelated themes
    // x0, x1 and so on, just to make the theme table change.
    db().localUpsert(profile("u1", "t2"));
    ASSERT_TRUE(writeUntilDelivered(delivered, [](int i) { db().localUpsert(theme("x" + std::to_string(i), "x")); }));
    for (const auto& value : delivered.values()) {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->id, "t1");
    }
    // Shows that the move to t2 was stored, so the deliveries of t1 do not come from a lost write.
    EXPECT_EQ(db().readUserProfileThemeId(), "t2");
}

// Unlike readThemeColors(), the watch does not filter by the user's theme: u1 has t1, yet the
// colour of t-other must be delivered too.
TEST_F(UserCoreWatchQueriesTest, ThemeColorWatchDeliversTheColoursOfEveryTheme) {
    signIn("u1");
    db().localUpsert(profile("u1", "t1"));
    VelUserCore::ThemeColor other;
    other.id = "other";
    other.themeId = "t-other";
    db().localUpsert(other);
    vctest::Delivered<std::vector<VelUserCore::ThemeColor>> delivered;
    const auto subscription =
        db().watchThemeColors().sink([&](const std::vector<VelUserCore::ThemeColor>& rows) { delivered.add(rows); });
    ASSERT_TRUE(writeUntilDelivered(delivered, [](int i) {
        VelUserCore::ThemeColor color;
        color.id = "c" + std::to_string(i);
        color.themeId = "t1";
        db().localUpsert(color);
    }));
    // Gathered over all deliveries, since it is enough that one of them holds the other theme's
    // colour.
    bool sawOtherTheme = false;
    for (const auto& rows : delivered.values()) {
        for (const auto& row : rows) {
            sawOtherTheme = sawOtherTheme || row.themeId == "t-other";
        }
    }
    EXPECT_TRUE(sawOtherTheme);
}

// One publisher serves two subscriptions. Cancelling one from inside its own callback must stop
// that one at a single value while the other goes on receiving changes in order.
TEST_F(UserCoreWatchQueriesTest, CurrentProfileWatchDeliversInOrderAndNothingAfterCancelling) {
    // Atomic because the lookup runs on the delivering threads while the test thread reads the
    // count.
    std::atomic<int> lookups{0};
    auto publisher = db().watchCurrentUserProfile([&] {
        ++lookups;
        return std::optional<std::string>("u1");
    });

    // `first` cancels itself on its first value, on the delivering thread;
    // `steady` keeps watching and shows that later changes were delivered.
    vctest::Delivered<std::optional<UserProfile>> first;
    vctest::Delivered<std::optional<UserProfile>> steady;
    std::mutex subscriptionMutex;
    combine::AnyCancellable firstSubscription;
    {
        // Held until the subscription is assigned. A value arriving early on another thread then
        // waits at the inner lock and cancels the real subscription, not the still empty object.
        // This relies on sink() not delivering on the calling thread, as the mutex is not
        // recursive.
        std::lock_guard lock(subscriptionMutex);
        firstSubscription = publisher.sink([&](const std::optional<UserProfile>& value) {
            first.add(value);
            std::lock_guard inner(subscriptionMutex);
            firstSubscription.cancel();
        });
    }
    const auto steadySubscription =
        publisher.sink([&](const std::optional<UserProfile>& value) { steady.add(value); });

    auto writeVersion = [](int version) {
        auto row = profile("u1");
        row.displayName = std::to_string(version);
        db().localUpsert(row);
    };
    // Rises with each write, repeated attempts included, so the display name tells the writes
    // apart and gives their order.
    int version = 0;
    ASSERT_TRUE(writeUntilDelivered(steady, [&](int) { writeVersion(++version); }));
    ASSERT_TRUE(writeUntilDelivered(steady, [&](int) { writeVersion(++version); }));
    ASSERT_TRUE(writeUntilDelivered(steady, [&](int) { writeVersion(++version); }));

    // `steady` has received at least three deliveries by now, so `first` had the chance to receive
    // more than its one value.
    EXPECT_EQ(first.values().size(), 1U);
    int previous = 0;
    for (const auto& value : steady.values()) {
        ASSERT_TRUE(value.has_value());
        const int delivered = std::stoi(value->displayName.value_or("0"));
        // Several writes may be merged into one delivery, so versions may be skipped but must
        // rise: 1, 3, 4 passes, 3, 3 does not. A missing name reads as 0 and fails too.
        EXPECT_GT(delivered, previous);
        previous = delivered;
    }
    // The id callback is asked again for deliveries instead of once when the watch is made.
    EXPECT_GE(lookups.load(), 3);
}

// Holds one watch inside its id callback and checks that another watch still delivers, so lookups
// must not block a thread the other watches depend on.
TEST_F(UserCoreWatchQueriesTest, ASlowProfileLookupStallsNoOtherWatch) {
    std::mutex mutex;
    std::condition_variable changed;
    bool lookupStarted = false;
    bool released = false;
    auto publisher = db().watchCurrentUserProfile([&] {
        std::unique_lock lock(mutex);
        lookupStarted = true;
        changed.notify_all();
        // Waiting gives up the mutex, so the test thread can read `lookupStarted` and later set
        // `released` while the callback is held here.
        changed.wait(lock, [&] { return released; });
        return std::optional<std::string>("u1");
    });
    vctest::Delivered<std::optional<UserProfile>> profiles;
    const auto profileSubscription =
        publisher.sink([&](const std::optional<UserProfile>& value) { profiles.add(value); });
    vctest::Delivered<std::vector<Theme>> themes;
    const auto themeSubscription = db().watchThemes().sink([&](const std::vector<Theme>& rows) { themes.add(rows); });

    const auto started = [&] {
        std::lock_guard lock(mutex);
        return lookupStarted;
    };
    // Each round stores another theme id, so the profile row really changes and triggers the
    // watch. The loop ends as soon as the callback has begun.
    for (int i = 0; i < 50 && !started(); ++i) {
        db().localUpsert(profile("u1", "t" + std::to_string(i)));
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 200ms, [&] { return lookupStarted; });
    }
    ASSERT_TRUE(started());

    // The lookup now waits for the test; the other watch must go on meanwhile.
    const bool themesDelivered =
        writeUntilDelivered(themes, [](int i) { db().localUpsert(theme("x" + std::to_string(i), "x")); });
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(themesDelivered);
    // Once released, the held watch must still deliver its value.
    ASSERT_TRUE(profiles.waitFor(1));
    EXPECT_EQ(profiles.values().front()->id, "u1");
}

// With the database unreachable, most watches deliver one empty value and finish, while those with
// an id to look for throw at the call itself, before there is a publisher to subscribe to.
TEST_F(UserCoreWatchQueriesTest, WatchesThatCannotBeSetUpSubstituteOrThrowAsEachPromises) {
    makeUnreachable();
    auto expectOneThenFinished = [](const auto& publisher, const auto& expected, const char* name) {
        using Value = std::decay_t<decltype(expected)>;
        vctest::Delivered<Value> delivered;
        // The completion callback comes first, then the one for values. The results are checked
        // right after without waiting, so the substitute value and the finish must arrive during
        // sink().
        const auto subscription = publisher.sink([&] { delivered.finish(); }, [&](const Value& v) { delivered.add(v); });
        EXPECT_EQ(delivered.values(), std::vector<Value>{expected}) << name;
        EXPECT_TRUE(delivered.finished()) << name;
    };
    expectOneThenFinished(db().watchUserProfiles(), std::vector<UserProfile>{}, "profiles");
    expectOneThenFinished(db().watchThemes(), std::vector<Theme>{}, "themes");
    expectOneThenFinished(db().watchSemanticColors(), std::vector<VelUserCore::SemanticColor>{}, "semantic colours");
    expectOneThenFinished(db().watchThemeColors(), std::vector<VelUserCore::ThemeColor>{}, "theme colours");
    expectOneThenFinished(db().watchCurrentTheme(), std::optional<Theme>{}, "current theme");
    // Without an id the organisation watch gives the substitute; the same watch with the id "o1"
    // throws below.
    expectOneThenFinished(db().watchCurrentOrganization([] { return std::optional<std::string>(); }),
                          std::optional<VelUserCore::Organization>{}, "organisation without id");

    EXPECT_THROW(db().watchCurrentUserProfile([] { return std::optional<std::string>("u1"); }), std::runtime_error);
    EXPECT_THROW(db().watchCurrentOrganization([] { return std::optional<std::string>("o1"); }), std::runtime_error);
    // A different exception type from the database's runtime_error, which shows that the
    // callback's own exception is passed on.
    EXPECT_THROW(db().watchCurrentOrganization([]() -> std::optional<std::string> { throw std::logic_error("id"); }),
                 std::logic_error);
}

// The watch is tied to o1, so changes to other organisations may cause deliveries but must not
// change which row is delivered.
TEST_F(UserCoreWatchQueriesTest, OrganizationWatchSelectsTheIdOfTheCall) {
    auto organization = [](std::string id) {
        VelUserCore::Organization row;
        row.id = std::move(id);
        return row;
    };
    db().localUpsert(organization("o1"));
    vctest::Delivered<std::optional<VelUserCore::Organization>> delivered;
    const auto subscription =
        db().watchCurrentOrganization([] { return std::optional<std::string>("o1"); })
            .sink([&](const std::optional<VelUserCore::Organization>& value) { delivered.add(value); });
    // Starts at o2 (i = 0 gives 0 + 2), so the writes add new rows and leave o1 untouched.
    ASSERT_TRUE(writeUntilDelivered(delivered, [&](int i) { db().localUpsert(organization("o" + std::to_string(i + 2))); }));
    for (const auto& value : delivered.values()) {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->id, "o1");
    }
}

}  // namespace
