#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "Runtime/Task.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelSchemaList.hpp"

namespace vc {

// Opens the one user database of the process from the tables of every schema
// in the `velSchemas` slot (read when the database is created), in the app
// group's container so the host's extensions share it, and hands the same
// database object to every caller.
//
// Creating the accessor removes the database files that earlier releases
// left behind in Application Support's "databases" folder and in the
// container's. Thread-safe: concurrent first calls open one database and
// wait for one initialisation.
//
// A database that cannot be opened (a corrupt file, an unwritable folder, a
// table that two schemas name) fails its initialisation: that is logged as
// "Database initialization failed: …", userDatabase() still yields the
// database, whose statements then fail with the reason, and the next
// userDatabase() tries again.
class UserDatabaseAccessor final : public UserDatabaseAccessing {
public:
    // The container directory of an app group, or none when the group is not available.
    using ContainerLookup = std::function<std::optional<std::filesystem::path>(const std::string& appGroup)>;
    using DatabaseFactory = std::function<std::shared_ptr<powersync::PowerSyncDatabase>(
        const VelSchemaList& schemas, const ContainerLookup& containerURL)>;
    // Runs once per successful initialisation; a throw counts as a failure.
    using Initializer = std::function<void(powersync::PowerSyncDatabase& database)>;

    // Every member left empty takes the default named beside it.
    struct Dependencies {
        DatabaseFactory getUserDatabase{};  // defaultGetUserDatabase
        ContainerLookup containerURL{};     // defaultContainerURL
        Initializer initialize{};           // defaultInitialize
    };

    UserDatabaseAccessor();
    explicit UserDatabaseAccessor(Dependencies dependencies);

    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override;
    void clear(bool clearLocal) override;

    // "PowerSync-vel_user_core-stream-shared.sqlite": the database file's name
    // in the container, and the key the database is kept under whichever
    // file is in use.
    static std::string userDatabaseKey();
    // "PowerSync-vel_user_core-stream.sqlite": the bare file name used
    // without a container, which the sync client places itself.
    static std::string fallbackDatabaseName();

    // The database file's path in the container of Constants::appGroup(),
    // or, when there is none, the fallback name (with a warning logged).
    static std::string sharedDatabasePath(const ContainerLookup& containerURL);
    // Deletes "PowerSync-vel_user_core.sqlite" and, unless it is the file in
    // use, "PowerSync-vel_user_core-stream.sqlite" from Application Support's
    // "databases" folder, and the latter from the container's "databases"
    // folder; each existing file with its "-wal", "-shm" and "-journal"
    // files. Failed removals are ignored.
    static void removeLegacyDatabaseFiles(const ContainerLookup& containerURL);

    // The app group's container as the file manager gives it.
    static std::optional<std::filesystem::path> defaultContainerURL(const std::string& appGroup);
    // A database of the joined tables of `schemas` at sharedDatabasePath,
    // with the sync client's default logger at its most talkative, writing
    // through the module logger; it opens at its first use, the initialisation.
    static std::shared_ptr<powersync::PowerSyncDatabase> defaultGetUserDatabase(const VelSchemaList& schemas,
                                                                                 const ContainerLookup& containerURL);
    // One transaction that does nothing: it fails when the database cannot be used.
    static void defaultInitialize(powersync::PowerSyncDatabase& database);

private:
    using Initialization = std::shared_ptr<const runtime::TaskHandle<void>>;

    std::shared_ptr<powersync::PowerSyncDatabase> openedDatabase();
    void initializeOnce(const std::shared_ptr<powersync::PowerSyncDatabase>& database);

    DatabaseFactory getUserDatabase_;
    ContainerLookup containerURL_;
    Initializer initialize_;

    // Held for each operation's own steps, creating the database included, so
    // operations take effect one at a time; never held while waiting for the
    // initialisation or while the database is disconnected.
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<powersync::PowerSyncDatabase>> databases_;
    // Running or succeeded; none before the first use and after a failure.
    Initialization initialization_;
};

}  // namespace vc
