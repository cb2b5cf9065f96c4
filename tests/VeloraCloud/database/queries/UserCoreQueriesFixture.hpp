/*
 * Gives the query tests a real SQLite database in a temp folder and puts it where the queries look
 * for their database. The constructor fills process-wide slots and the destructor resets them, so
 * a test can sign in, store rows and query through the shared VelDatabase without affecting the
 * next test's slots. A test can also swap in an accessor that throws, to see how queries behave
 * without a database. Watch tests collect values from other threads in a locked collector and wait
 * on it with a time limit.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "UIKit/UITraitCollection.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "support/TempDir.hpp"
#include "support/FixedUserDatabase.hpp"

namespace vctest {

// An accessor whose database cannot be reached: every read and watch fails.
class UnreachableUserDatabase : public vc::UserDatabaseAccessing {
public:
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override {
        throw std::runtime_error("database unreachable");
    }
    // There is no database behind this accessor, so clearing has nothing to do.
    void clear(bool) override {}
};

// Values a watch delivered, and whether it finished; waited for with a bound.
template <typename V>
class Delivered {
public:
    // May be called from whichever thread delivers; the lock orders it against readers, and the
    // notification wakes a pending waitFor.
    void add(const V& value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
        changed_.notify_all();
    }
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    // `count` is the total since construction, not the number of new values, so a caller who wants
    // one more must pass the old size plus one. Returns at once if the total is already reached,
    // and false when the bound runs out. Finishing does not end the wait.
    bool waitFor(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return values_.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can loop over it while further values arrive.
    std::vector<V> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }
    bool finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    // Guards both `values_` and `finished_`.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<V> values_;
    bool finished_ = false;
};

// A user database file in a temp folder with the user-core tables the
// queries read, served through the `userDatabaseAccessing` slot; file roots
// (and so the stored session) in a temp folder; light interface style.
class UserCoreQueriesFixture : public ::testing::Test {
protected:
    UserCoreQueriesFixture() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        powersync::DatabaseOptions options;
        // Far below the 200 ms that the watch tests wait after a write, so a change can be
        // delivered within one round.
        options.watchThrottle = std::chrono::milliseconds(5);
        // The schema lists the tables a test can use; a query on a further table needs that table
        // added here.
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{VelUserCore::UserProfile::table(), VelUserCore::Language::table(),
                               VelUserCore::Theme::table(), VelUserCore::ThemeColor::table(),
                               VelUserCore::SemanticColor::table(), VelUserCore::App::table(),
                               VelUserCore::Device::table(), VelUserCore::Disclaimer::table(),
                               VelUserCore::SharedProfile::table(), VelUserCore::Organization::table()}},
            (dir_ / "user.sqlite").string(), nullptr, std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedUserDatabase>(database_));
        uikit::UITraitCollection::setCurrentUserInterfaceStyle(uikit::UIUserInterfaceStyle::light);
    }
    // Slots and interface style outlive the fixture object, so they are put back here. The body
    // runs before the members are destroyed, so the slot is reset while the temp folder still
    // exists.
    ~UserCoreQueriesFixture() override {
        uikit::UITraitCollection::setCurrentUserInterfaceStyle(uikit::UIUserInterfaceStyle::unspecified);
        InjectedValues::userDatabaseAccessing().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    static vc::VelDatabase& db() { return vc::VelDatabase::shared(); }
    // Affects queries made from here on; rows stored earlier can no longer be reached through the
    // slot. The destructor's reset removes this accessor again.
    static void makeUnreachable() {
        InjectedValues::userDatabaseAccessing().set(std::make_shared<UnreachableUserDatabase>());
    }
    // Stores a session whose token names the user in its "sub" claim, which is how the queries
    // learn who is signed in. Calling it again replaces the user.
    static void signIn(const std::string& userId) {
        vccore::SessionRecorder::shared().setValue(
            vccore::VCSession{vccoretest::token({{"sub", userId}, {"exp", 1900000000}}), "refresh"});
    }

    // The theme id comes before the language id, so a profile with only a language needs an
    // explicit nullopt: profile("u1", std::nullopt, "de").
    static VelUserCore::UserProfile profile(std::string id, std::optional<std::string> themeId = std::nullopt,
                                            std::optional<std::string> languageId = std::nullopt) {
        VelUserCore::UserProfile row;
        row.id = std::move(id);
        row.themeId = std::move(themeId);
        row.languageId = std::move(languageId);
        return row;
    }
    static VelUserCore::Theme theme(std::string id, std::optional<std::string> name) {
        VelUserCore::Theme row;
        row.id = std::move(id);
        row.name = std::move(name);
        return row;
    }

    // Members are destroyed in reverse order, so the fixture's hold on the database ends before
    // the temp folder and the file roots go. Keep `database_` last.
    ScopedFileRoots roots_;
    TempDir dir_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

}  // namespace vctest
