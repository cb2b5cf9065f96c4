/*
 * Creates the process's user database on demand and gives the same object to later callers. A
 * request first finds or builds that object, then starts or joins a detached task that runs the
 * initializer on it. One mutex guards both the stored database and the task handle, and it is
 * released before waiting for the task or disconnecting. The factory, container lookup and
 * initializer can be replaced; construction settles them before it removes legacy files, because
 * that removal calls the lookup.
 */
#include "VeloraCloud/database/UserDatabaseAccessor.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "PowerSync/DefaultLogger.hpp"
#include "VeloraCloud/database/ModuleLogWriter.hpp"
#include "VeloraCloud/database/BackgroundTask.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vc {

namespace {

constexpr const char* kFileTag = "VeloraCloud/UserDatabaseAccessor";

const std::string& userCoreSchemaName() { return VelSchema::velUserCore()->name(); }

// With no logger in the slot the message is dropped, so logging never becomes a reason for an
// operation to fail.
void logLine(const char* methodName, std::string message, const vccommon::LogLevel& level) {
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix(kFileTag, methodName, std::move(message), level);
    }
}

// The error_code overload reports a failed removal through the code instead of throwing, so one
// stuck file does not stop the rest of the cleanup or the constructor.
void removeIgnoringFailure(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

UserDatabaseAccessor::UserDatabaseAccessor() : UserDatabaseAccessor(Dependencies{}) {}

UserDatabaseAccessor::UserDatabaseAccessor(Dependencies dependencies)
    : getUserDatabase_(dependencies.getUserDatabase ? std::move(dependencies.getUserDatabase)
                                                    : DatabaseFactory(&defaultGetUserDatabase)),
      containerURL_(dependencies.containerURL ? std::move(dependencies.containerURL)
                                              : ContainerLookup(&defaultContainerURL)),
      initialize_(dependencies.initialize ? std::move(dependencies.initialize) : Initializer(&defaultInitialize)) {
    removeLegacyDatabaseFiles(containerURL_);
}

std::string UserDatabaseAccessor::userDatabaseKey() {
    return "PowerSync-" + userCoreSchemaName() + "-stream-shared.sqlite";
}

std::string UserDatabaseAccessor::fallbackDatabaseName() {
    return "PowerSync-" + userCoreSchemaName() + "-stream.sqlite";
}

std::shared_ptr<powersync::PowerSyncDatabase> UserDatabaseAccessor::userDatabase() {
    auto database = openedDatabase();
    initializeOnce(database);
    return database;
}

// The lock stays held while the factory runs, so two first callers cannot both create a database.
// The mutex is not recursive: neither the factory nor the logger used on failure may call back
// into userDatabase() or clear().
std::shared_ptr<powersync::PowerSyncDatabase> UserDatabaseAccessor::openedDatabase() {
    const std::string key = userDatabaseKey();
    std::lock_guard lock(mutex_);
    if (auto found = databases_.find(key); found != databases_.end()) {
        return found->second;
    }
    std::shared_ptr<powersync::PowerSyncDatabase> database;
    try {
        database = getUserDatabase_(InjectedValues::velSchemas().get(), containerURL_);
    } catch (...) {
        // Only a factory of the host's can fail here; nothing is kept, so the
        // next use tries again.
        const std::exception_ptr error = std::current_exception();
        logLine("userDatabase()", "Database initialization failed: " + foundation::describe(error),
                vccommon::LogLevel::error(error));
        throw;
    }
    databases_.emplace(key, database);
    return database;
}

void UserDatabaseAccessor::initializeOnce(const std::shared_ptr<powersync::PowerSyncDatabase>& database) {
    Initialization initialization;
    {
        std::lock_guard lock(mutex_);
        if (!initialization_) {
            // The task holds its own copies of the initializer and the database pointer, so it
            // needs neither this accessor nor the caller's reference to stay alive.
            initialization_ = std::make_shared<const runtime::TaskHandle<void>>(
                runtime::Task::detached([initialize = initialize_, database] {
                    withBackgroundTask(BackgroundTaskKind::initialize, [&] { initialize(*database); });
                }));
        }
        // This copy keeps the handle alive while waiting without the lock, and later tells which
        // attempt this caller waited for.
        initialization = initialization_;
    }
    try {
        initialization->get();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logLine("initializeOnce(_:)", "Database initialization failed: " + foundation::describe(error),
                vccommon::LogLevel::error(error));
        std::lock_guard lock(mutex_);
        // Only the attempt that failed is cleared. Say A and B wait for attempt 1 and it fails: A
        // resets the handle, C starts attempt 2, and B then sees a different handle and leaves it
        // in place. Without the comparison B would discard attempt 2, and another caller could
        // start a third beside it.
        if (initialization_ == initialization) {
            initialization_.reset();
        }
    }
}

// The map entry and the initialization handle both stay, so a later userDatabase() returns the
// same object and does not run the initializer again after a success.
void UserDatabaseAccessor::clear(bool clearLocal) {
    std::shared_ptr<powersync::PowerSyncDatabase> database;
    {
        std::lock_guard lock(mutex_);
        if (auto found = databases_.find(userDatabaseKey()); found != databases_.end()) {
            database = found->second;
        }
    }
    withBackgroundTask(BackgroundTaskKind::clear, [&] {
        if (!database) {
            return;
        }
        if (clearLocal) {
            database->disconnectAndClear(true);
        } else {
            database->disconnect();
        }
    });
}

// Each call without a container logs the warning again. Construction makes one such call through
// the legacy cleanup, and the default factory makes another when it builds the database.
std::string UserDatabaseAccessor::sharedDatabasePath(const ContainerLookup& containerURL) {
    const std::string appGroup = vccore::Constants::appGroup();
    const std::optional<std::filesystem::path> container = containerURL(appGroup);
    if (!container) {
        logLine("sharedDatabasePath(containerURL:)",
                "⚠️ Error: App Group ID is invalid or not configured in Capabilities: appGroupId = " + appGroup +
                    ", falling back to original",
                vccommon::LogLevel::warning());
        return fallbackDatabaseName();
    }
    return (*container / userDatabaseKey()).string();
}

void UserDatabaseAccessor::removeLegacyDatabaseFiles(const ContainerLookup& containerURL) {
    std::filesystem::path applicationSupport;
    try {
        // Without an Application Support directory the whole cleanup is skipped, the container's
        // files included.
        applicationSupport =
            foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport);
    } catch (const std::exception&) {
        return;
    }
    const std::filesystem::path databases = applicationSupport / "databases";
    const std::string streamName = fallbackDatabaseName();

    std::vector<std::filesystem::path> candidates{databases / ("PowerSync-" + userCoreSchemaName() + ".sqlite")};
    // With a container the path is a full one ending in "-stream-shared.sqlite", which differs
    // from the bare "-stream.sqlite" name, so the old file is listed. Without one both are the
    // same bare name, and the file is spared because it is the one in use.
    if (sharedDatabasePath(containerURL) != streamName) {
        candidates.push_back(databases / streamName);
    }
    // The current database sits directly in the container, not in its "databases" subfolder, so
    // this candidate cannot be the live file.
    if (auto container = containerURL(vccore::Constants::appGroup())) {
        candidates.push_back(*container / "databases" / streamName);
    }

    for (const auto& candidate : candidates) {
        std::error_code error;
        // A candidate whose existence cannot be determined counts as absent and is skipped.
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        removeIgnoringFailure(candidate);
        // SQLite appends these suffixes to the full file name, as in "x.sqlite-wal", so they are
        // added to the path and do not replace its extension.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            removeIgnoringFailure(candidate.string() + suffix);
        }
    }
}

std::optional<std::filesystem::path> UserDatabaseAccessor::defaultContainerURL(const std::string& appGroup) {
    return foundation::FileManager::defaultManager().containerURL(appGroup);
}

std::shared_ptr<powersync::PowerSyncDatabase> UserDatabaseAccessor::defaultGetUserDatabase(
    const VelSchemaList& schemas, const ContainerLookup& containerURL) {
    // Tables are joined in schema order without comparing names, so a name used twice passes here
    // and surfaces only when the database is initialised.
    powersync::Schema schema;
    for (const auto& velSchema : schemas) {
        for (auto& table : velSchema->tables()) {
            schema.tables.push_back(std::move(table));
        }
    }
    const std::string path = sharedDatabasePath(containerURL);
    auto logger = std::make_shared<powersync::DefaultLogger>(
        powersync::LogSeverity::verbose, std::vector<std::shared_ptr<powersync::LogWriter>>{std::make_shared<ModuleLogWriter>()});
    // Opened by the initialisation, so that a file or schema that cannot be
    // opened is that step's failure, logged, and tried again at the next use.
    powersync::DatabaseOptions options;
    options.openOnFirstUse = true;
    return std::make_shared<powersync::PowerSyncDatabase>(std::move(schema), path, std::move(logger),
                                                          std::vector<std::string>{}, options);
}

// Opening is deferred to first use, so even an empty transaction forces it and brings an open
// failure out here, where initializeOnce() can log it and allow another attempt.
void UserDatabaseAccessor::defaultInitialize(powersync::PowerSyncDatabase& database) {
    database.writeTransaction([](powersync::ConnectionContext&) {});
}

}  // namespace vc

namespace InjectedValues {

// The slot is allocated once and never freed, so code that runs during static destruction can
// still reach it.
velinjected::Slot<std::shared_ptr<vc::UserDatabaseAccessing>>& userDatabaseAccessing() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::UserDatabaseAccessing>>(
        [] { return std::make_shared<vc::UserDatabaseAccessor>(); });
    return slot;
}

}  // namespace InjectedValues
