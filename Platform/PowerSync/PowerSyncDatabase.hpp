#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "PowerSync/Logger.hpp"
#include "PowerSync/Queries.hpp"
#include "PowerSync/Schema.hpp"

namespace powersync {

struct DatabaseOptions {
    // How long a watch waits after the first change of a burst before it
    // queries again; the changes of the interval are delivered as one.
    std::chrono::milliseconds watchThrottle{30};
    // Read connections, so that this many reads run beside a write.
    int readConnections = 3;
    // How long a statement waits for a lock held by another process (an app
    // extension sharing the file) before it fails with SQLITE_BUSY.
    std::chrono::milliseconds busyTimeout{30000};
    // Leaves opening (schema check, file, tables and initial statements) to
    // the first statement, lock, transaction or watch, so that creating the
    // object cannot fail: each use throws the opening's failure until an
    // opening succeeds.
    bool openOnFirstUse = false;
};

// The local database that the sync service keeps in step with the backend.
//
// Opening it creates the file when missing (a relative name is placed in
// FileManager's application-support folder, an absolute path is used as
// given), switches it to write-ahead logging and creates every table of the
// schema that is missing, adding the columns that an existing table lacks.
// Then `initialStatements` run once, in order, on the write connection.
// Throws SchemaError or SqliteError when any of this fails (at the first use
// instead, and again at each use until it succeeds, with openOnFirstUse).
//
// Thread-safe. Watches see the commits made through this object; writes by
// other processes to the same file do not notify them.
class PowerSyncDatabase final : public Queries {
public:
    PowerSyncDatabase(Schema schema, const std::string& dbFilename, std::shared_ptr<Logger> logger = nullptr,
                      std::vector<std::string> initialStatements = {}, DatabaseOptions options = {});
    ~PowerSyncDatabase() override;
    PowerSyncDatabase(const PowerSyncDatabase&) = delete;
    PowerSyncDatabase& operator=(const PowerSyncDatabase&) = delete;

    const Schema& schema() const;
    const std::filesystem::path& path() const;

    std::int64_t execute(const std::string& sql, const Parameters& parameters = {}) override;
    void query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor) override;
    void runLocked(LockKind kind, const std::function<void(ConnectionContext&)>& body) override;
    WatchSubscription watchChanges(const std::string& sql, const Parameters& parameters,
                                   WatchHandlers handlers) override;

    // There is no sync connection in this client: nothing to stop, so it
    // returns at once. The database stays open and usable.
    void disconnect();
    // Disconnects, then deletes every row of every table in one write
    // transaction; rows of local-only tables only when `clearLocal` is set.
    // The database stays open and usable.
    void disconnectAndClear(bool clearLocal = false);
    // Blocks until the database has completed its first sync, that is until
    // its connector has reported one (reportSyncCompleted) since it was opened
    // or last cleared; returns at once after that. Throws SqliteError
    // "database is closed" when the database is closed before then, and
    // runtime::CancellationError when `stop` is asked to stop first.
    void waitForFirstSync(std::stop_token stop = {});
    // Called by the connector that keeps the database in step with the sync
    // service, each time a sync has completed; releases every first-sync wait.
    void reportSyncCompleted();
    // Whether a completed sync has been reported since the database was opened
    // or last cleared.
    bool hasSynced() const;

    // Ends every watch, waits for running reads and writes, and closes the
    // connections. Idempotent. Afterwards every query throws SqliteError
    // "database is closed" (code 21). Throws that code when called from
    // inside a lock or transaction body of this database.
    void close();
    bool isClosed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace powersync
