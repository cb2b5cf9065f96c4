/*
 * Tests the accessor that owns the user's local database: where the file lies, when it is opened
 * and initialised, how failures are logged and retried, how it is cleared, and which old files are
 * removed. Constructing an accessor already runs the file cleanup, while the database is opened
 * only on first use, so tests arrange folders before construction and schemas before the first
 * call. Some replace a step with a hook that counts or fails and then calls the default. Results
 * are judged by the files on disk, the captured log lines and the recorded background tasks.
 * Several tests change process-wide slots and put them back for those that follow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Foundation/Error.hpp"
#include "PowerSync/SqliteError.hpp"
#include "UserDatabaseAccessorFixture.hpp"
#include "VeloraCloud/database/UserDatabaseAccessor.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/database/VelSchemaList.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"

namespace {

namespace fs = std::filesystem;
using vc::UserDatabaseAccessor;

// The first name is used inside the app group container, the second is the fallback when there is
// no container, and the third appears only among files to be cleaned up.
constexpr const char* kSharedName = "PowerSync-vel_user_core-stream-shared.sqlite";
constexpr const char* kStreamName = "PowerSync-vel_user_core-stream.sqlite";
constexpr const char* kLegacyName = "PowerSync-vel_user_core.sqlite";

class UserDatabaseAccessorTest : public vctest::UserDatabaseAccessorFixture {
protected:
    // Reads the single row of the count through the cursor callback, column 0. The query fails if
    // the table does not exist, so a count of 0 also proves that the table is there.
    static std::int64_t rowCount(powersync::PowerSyncDatabase& db, const std::string& table) {
        return db.get("SELECT count(*) FROM \"" + table + "\"", [](const powersync::SqlCursor& c) {
            return c.getInt64(0);
        });
    }
    // Takes a table name from the schema itself, so tests need not hard-code one. If no table
    // matches, it records a failure and returns an empty name, as a non-fatal failure does not end
    // the function.
    static std::string firstTable(bool localOnly) {
        for (const auto& table : vc::VelSchema::velUserCore()->tables()) {
            if (table.localOnly == localOnly) {
                return table.name;
            }
        }
        ADD_FAILURE() << "no such table";
        return {};
    }
    // Joins as text, because the path operator / would make the suffix a child: "a.sqlite" with
    // "-wal" must become "a.sqlite-wal", not "a.sqlite/-wal".
    static fs::path withSuffix(const fs::path& path, const char* suffix) { return path.string() + suffix; }
};

TEST_F(UserDatabaseAccessorTest, OpensOneDatabaseOfTheSchemaTablesInTheAppGroupContainer) {
    UserDatabaseAccessor accessor;
    const auto db = accessor.userDatabase();
    EXPECT_EQ(db->path(), container() / kSharedName);
    // Pointer equality: the second call returns the same object and does not open another on the
    // same file.
    EXPECT_EQ(accessor.userDatabase(), db);
    for (const auto& table : vc::VelSchema::velUserCore()->tables()) {
        EXPECT_EQ(rowCount(*db, table.name), 0) << table.name;
    }
    const auto initializations = tasksNamed("VeloraCloud.UserDatabase.initialize");
    // Two calls for the database were made, but only the first had anything to initialise, so one
    // task was begun, and it was ended exactly once.
    ASSERT_EQ(initializations.size(), 1u);
    EXPECT_EQ(initializations[0].endCalls, 1);
    EXPECT_TRUE(accessorLines("sharedDatabasePath(containerURL:)").empty());
}

TEST_F(UserDatabaseAccessorTest, WithoutAContainerUsesTheBareFallbackNameAndWarnsEachTimeThePathIsWorkedOut) {
    // Must precede the construction, which already works out the path for its cleanup and logs the
    // first of the two warnings.
    withoutContainer();
    UserDatabaseAccessor accessor;
    const auto db = accessor.userDatabase();
    EXPECT_EQ(db->path().filename(), kStreamName);
    EXPECT_EQ(db->path(), applicationSupport() / kStreamName) << "the sync client places a bare name itself";

    const auto warnings = accessorLines("sharedDatabasePath(containerURL:)");
    ASSERT_EQ(warnings.size(), 2u) << "once by the cleanup, once for the database";
    for (const auto& warning : warnings) {
        EXPECT_EQ(warning.level, vccommon::LogLevel::Kind::warning);
        EXPECT_EQ(warning.context, "VeloraCloud");
        EXPECT_EQ(warning.message,
                  "⚠️ Error: App Group ID is invalid or not configured in Capabilities: appGroupId = " + appGroup() +
                      ", falling back to original");
    }
}

TEST_F(UserDatabaseAccessorTest, TheDatabaseIsMadeFromTheSchemaListWhenItIsFirstNeeded) {
    std::vector<std::string> schemaNames;
    // The hook records the schemas it is given and then opens the database with an empty list,
    // since only the list handed in matters here.
    UserDatabaseAccessor accessor({.getUserDatabase =
                                       [&](const vc::VelSchemaList& schemas, const auto& containerURL) {
                                           for (const auto& schema : schemas) {
                                               schemaNames.push_back(schema->name());
                                           }
                                           return UserDatabaseAccessor::defaultGetUserDatabase({}, containerURL);
                                       }});
    const auto saved = InjectedValues::velSchemas().get();
    // Set after the accessor is constructed but before the database is asked for, so seeing both
    // names proves that the list is read at first use.
    InjectedValues::velSchemas().set({vc::VelSchema::velUserCore(), vc::VelSchema::education()});
    accessor.userDatabase();
    // Restored before the check, so a mismatch cannot leave the changed list to later tests.
    InjectedValues::velSchemas().set(saved);
    EXPECT_EQ(schemaNames, (std::vector<std::string>{"vel_user_core", "education"}));
}

TEST_F(UserDatabaseAccessorTest, AFailedInitialisationIsLoggedNeverThrownAndRunsAgainOnTheNextCall) {
    int initializations = 0;
    // Fails on the first run only; later runs go through the default, so the counter tells a retry
    // from a kept result.
    UserDatabaseAccessor accessor({.initialize = [&](powersync::PowerSyncDatabase& db) {
        ++initializations;
        if (initializations == 1) {
            throw foundation::NSError("PowerSync", 5, "database is locked");
        }
        UserDatabaseAccessor::defaultInitialize(db);
    }});
    const auto first = accessor.userDatabase();
    // A failed initialisation still yields a usable pointer, so callers must not take a non-null
    // result as proof of success.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(initializations, 1);

    const auto failures = accessorLines("initializeOnce(_:)");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, vccommon::LogLevel::Kind::error);
    EXPECT_EQ(failures[0].message,
              "Database initialization failed: Error Domain=PowerSync Code=5 \"database is locked\"");
    EXPECT_TRUE(failures[0].errorDescription.has_value());

    // The retry initialises the same object: the counter goes from 1 to 2 and the pointer held
    // since the failure stays valid.
    EXPECT_EQ(accessor.userDatabase(), first);
    EXPECT_EQ(initializations, 2);
    accessor.userDatabase();
    EXPECT_EQ(initializations, 2) << "a succeeded initialisation is kept";

    const auto tasks = tasksNamed("VeloraCloud.UserDatabase.initialize");
    // One task for the failed run and one for the successful run. The third call began none, and
    // the throwing run ended its task too.
    ASSERT_EQ(tasks.size(), 2u);
    for (const auto& task : tasks) {
        EXPECT_EQ(task.endCalls, 1);
    }
}

TEST_F(UserDatabaseAccessorTest, ADatabaseThatCannotBeOpenedIsLoggedYieldedAndOpenedAgainLater) {
    const fs::path blocker = applicationSupport() / "blocker";
    const auto savedSchemas = InjectedValues::velSchemas().get();
    const fs::path savedContainer = container();
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> repair;  // none: it stays broken
    };
    // Each case breaks opening differently. A file full of "x" is no SQLite database; "group"
    // cannot be a folder beneath "blocker", which is a plain file; and listing one schema twice
    // names each of its tables twice. The last has no repair, so it checks the path where every
    // later use fails again.
    const Case cases[] = {
        {"a corrupt file", [&] { std::ofstream(container() / kSharedName) << std::string(4096, 'x'); },
         [&] { fs::remove(container() / kSharedName); }},
        {"an unwritable folder",
         [&] {
             touch(blocker);
             files().setAppGroupContainer(appGroup(), blocker / "group");
         },
         [&] { fs::remove(blocker); }},
        {"a table that two schemas name",
         [] { InjectedValues::velSchemas().set({vc::VelSchema::velUserCore(), vc::VelSchema::velUserCore()}); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log gathers lines from all cases, so each case counts only what was added after this
        // point.
        const auto failuresBefore = accessorLines("initializeOnce(_:)").size();
        const auto failuresSince = [&] {
            auto lines = accessorLines("initializeOnce(_:)");
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(failuresBefore));
            return lines;
        };
        // Comes before the construction because the accessor works with the container as soon as
        // it is made.
        c.breakIt();
        auto accessor = std::make_shared<UserDatabaseAccessor>();
        // Puts the accessor in the slot so that the reads and watches below, which go through the
        // shared database object, reach this one.
        InjectedValues::userDatabaseAccessing().set(accessor);

        std::shared_ptr<powersync::PowerSyncDatabase> db;
        EXPECT_NO_THROW(db = accessor->userDatabase());
        ASSERT_NE(db, nullptr);
        const auto failures = failuresSince();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].level, vccommon::LogLevel::Kind::error);
        const std::string message = failures[0].message.value_or("");
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(message.rfind("Database initialization failed: ", 0), 0u) << message;

        // What follows the prefix is the described error, and the read below must fail with
        // exactly the same text.
        const std::string reason = message.substr(std::string_view("Database initialization failed: ").size());
        try {
            // This read asks for the database again, so it makes a second attempt to open it and
            // logs a second failure.
            vc::VelDatabase::shared().read<VelUserCore::OrganizationUser>(velmodels::ReadMode::local);
            ADD_FAILURE() << "the read succeeded";
        } catch (...) {
            EXPECT_EQ(foundation::describe(std::current_exception()), reason) << "a read fails with the reason";
        }
        // Counts the observer's log lines, which is how a watch that gives up can be noticed, as
        // it sends nothing to its subscriber.
        const auto watchFailures = [&] {
            std::size_t count = 0;
            for (const auto& record : logs_.records()) {
                count += record.tag == "VeloraCloud/TableRowSetObserver" &&
                         record.message == "TableRowSetObserver<OrganizationUser>";
            }
            return count;
        };
        // Counted before the watch is asked for, which may start it at once.
        const std::size_t failedWatches = watchFailures();
        std::optional<combine::AnyPublisher<std::vector<VelUserCore::OrganizationUser>>> watch;
        EXPECT_NO_THROW(watch = vc::VelDatabase::shared().watch<VelUserCore::OrganizationUser>());
        if (watch) {
            // Atomic because the subscriber may be called on another thread while the test waits.
            std::atomic<int> sent = 0;
            auto subscription = watch->sink([&](const auto&) { ++sent; });
            // The watch gives up once, in the log, and sends nothing.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Leaves as soon as the new line appears; the ten-second limit only keeps a watch that
            // never reports from hanging the test.
            while (watchFailures() == failedWatches && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_EQ(watchFailures(), failedWatches + 1);
            EXPECT_EQ(sent, 0);
            subscription.cancel();  // leaves no watch behind for the next case
        }

        // Every use so far (the read and the watch asked for the database too) tried again.
        const auto failed = failuresSince().size();
        // Three attempts, three failures: the direct call, the read and the watch.
        EXPECT_EQ(failed, 3u);
        if (c.repair) {
            c.repair();
            // The object handed out while broken is the one that opens after the repair. The
            // failure count stays at 3 and the count query below shows that the tables now exist.
            EXPECT_EQ(accessor->userDatabase(), db);
            EXPECT_EQ(failuresSince().size(), failed) << "the next use opened it";
            EXPECT_EQ(rowCount(*db, "organization_user"), 0);
        } else {
            accessor->userDatabase();
            // With the cause still present the count goes from 3 to 4: a failure is not remembered
            // as final.
            EXPECT_EQ(failuresSince().size(), failed + 1) << "the next use tried again";
        }
        // Undoes all three kinds of change whichever case ran, so the next case starts from a
        // working setup. The second case moved the container, the third replaced the schemas.
        InjectedValues::userDatabaseAccessing().resetForTesting();
        InjectedValues::velSchemas().set(savedSchemas);
        files().setAppGroupContainer(appGroup(), savedContainer);
    }
}

TEST_F(UserDatabaseAccessorTest, ClearBeforeTheDatabaseIsOpenedDoesNothing) {
    int opened = 0;
    // Counts openings, so the test can show that clearing does not create a database just to empty
    // it.
    UserDatabaseAccessor accessor({.getUserDatabase = [&](const auto& schemas, const auto& containerURL) {
        ++opened;
        return UserDatabaseAccessor::defaultGetUserDatabase(schemas, containerURL);
    }});
    accessor.clear(true);
    accessor.clear(false);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(fs::exists(container() / kSharedName));
    const auto tasks = tasksNamed("VeloraCloud.UserDatabase.clear");
    // Both calls still begin and end a background task, although there is nothing to clear.
    ASSERT_EQ(tasks.size(), 2u);
    for (const auto& task : tasks) {
        EXPECT_EQ(task.endCalls, 1);
    }
}

TEST_F(UserDatabaseAccessorTest, ClearDisconnectsAndWithClearLocalAlsoDeletesTheLocalRows) {
    UserDatabaseAccessor accessor;
    const auto db = accessor.userDatabase();
    // One table of each sort, because clearing has to remove synced rows and rows that never leave
    // the device alike.
    const std::string synced = firstTable(false);
    const std::string localOnly = firstTable(true);
    db->execute("INSERT INTO \"" + synced + "\" (id) VALUES ('s')");
    db->execute("INSERT INTO \"" + localOnly + "\" (id) VALUES ('l')");

    accessor.clear(false);
    EXPECT_EQ(rowCount(*db, synced), 1) << "a plain disconnect keeps every row";
    EXPECT_EQ(rowCount(*db, localOnly), 1);

    accessor.clear(true);
    EXPECT_EQ(rowCount(*db, synced), 0);
    EXPECT_EQ(rowCount(*db, localOnly), 0);
    EXPECT_EQ(accessor.userDatabase(), db) << "the same database object serves later reads";
    EXPECT_EQ(tasksNamed("VeloraCloud.UserDatabase.clear").size(), 2u);
}

TEST_F(UserDatabaseAccessorTest, AClearThatFailsPassesTheSyncClientsErrorAfterEndingItsTask) {
    UserDatabaseAccessor accessor;
    // Closes the database beneath the accessor, which still holds it, so the clear has something
    // to fail on.
    accessor.userDatabase()->close();
    EXPECT_THROW(accessor.clear(true), powersync::SqliteError);
    const auto tasks = tasksNamed("VeloraCloud.UserDatabase.clear");
    ASSERT_EQ(tasks.size(), 1u);
    // The error must not skip the end of the task, nor end it twice.
    EXPECT_EQ(tasks[0].endCalls, 1);
}

// Which files the cleanup at creation leaves: each listed file that exists
// goes with its side files; side files of an absent file, other files and
// the file in use stay.
TEST_F(UserDatabaseAccessorTest, CreationRemovesLegacyFilesWithTheirSideFilesFromBothDatabaseFolders) {
    const fs::path supportDatabases = applicationSupport() / "databases";
    const fs::path containerDatabases = container() / "databases";
    // Maps each file to whether it should be gone. The fallback name shows the rule: in the
    // container folder the main file exists, so its "-shm" goes too; in the support folder only
    // side files are made, so they stay. The legacy name is listed for the support folder only, so
    // its copy in the container folder stays.
    const std::map<fs::path, bool> removed{
        {supportDatabases / kLegacyName, true},
        {withSuffix(supportDatabases / kLegacyName, "-wal"), true},
        {withSuffix(supportDatabases / kLegacyName, "-shm"), true},
        {withSuffix(supportDatabases / kLegacyName, "-journal"), true},
        {withSuffix(supportDatabases / kStreamName, "-wal"), false},
        {withSuffix(supportDatabases / kStreamName, "-journal"), false},
        {containerDatabases / kStreamName, true},
        {withSuffix(containerDatabases / kStreamName, "-shm"), true},
        {containerDatabases / kLegacyName, false},
        {supportDatabases / "other.sqlite", false},
        {container() / kSharedName, false},
    };
    for (const auto& [path, gone] : removed) {
        touch(path);
    }
    // Construction alone runs the cleanup; the database is never asked for here.
    UserDatabaseAccessor accessor;
    for (const auto& [path, gone] : removed) {
        EXPECT_EQ(fs::exists(path), !gone) << path;
    }
}

TEST_F(UserDatabaseAccessorTest, WithoutAContainerTheCleanupSparesTheFallbackFile) {
    withoutContainer();
    const fs::path supportDatabases = applicationSupport() / "databases";
    // Unlike the test above, the main file of the fallback name does exist here, so it and its
    // "-wal" stay because that name is now in use, not because the main file is missing.
    const std::map<fs::path, bool> removed{
        {supportDatabases / kLegacyName, true},
        {withSuffix(supportDatabases / kLegacyName, "-wal"), true},
        {supportDatabases / kStreamName, false},
        {withSuffix(supportDatabases / kStreamName, "-wal"), false},
    };
    for (const auto& [path, gone] : removed) {
        touch(path);
    }
    UserDatabaseAccessor accessor;
    for (const auto& [path, gone] : removed) {
        EXPECT_EQ(fs::exists(path), !gone) << path;
    }
}

TEST_F(UserDatabaseAccessorTest, TheSlotsDefaultIsOneAccessor) {
    // Drops any accessor set earlier, so the next line gets the slot's own default.
    InjectedValues::userDatabaseAccessing().resetForTesting();
    const auto accessor = InjectedValues::userDatabaseAccessing().get();
    // The slot hands out an interface pointer; the cast gives null if the default were of another
    // type.
    EXPECT_NE(dynamic_cast<UserDatabaseAccessor*>(accessor.get()), nullptr);
    EXPECT_EQ(InjectedValues::userDatabaseAccessing().get(), accessor);
    InjectedValues::userDatabaseAccessing().resetForTesting();
}

}  // namespace
