/*
 * Runs SQL on a SQLite file through one write connection and a pool of read connections, opened at
 * construction or on first use. Writes pass through withWriter, which serialises them, rolls back
 * what a body leaves open and hands the committed table names to the watch hub once the lock is
 * free. Reads pass through withReader, which leases an idle connection and takes it back whether
 * or not the work failed. First-sync state has its own mutex and needs no open file. Closing is
 * final: it waits for running bodies, releases the connections, and later reads and writes fail.
 */
#include "PowerSync/PowerSyncDatabase.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "Foundation/FileManager.hpp"
#include "PowerSync/SqliteConnection.hpp"
#include "PowerSync/SqliteError.hpp"
#include "PowerSync/WatchHub.hpp"
#include "Runtime/CancellationError.hpp"

namespace powersync {
namespace {

constexpr const char* kTag = "PowerSync/Database";
constexpr int kMisuse = 21;    // SQLITE_MISUSE
constexpr int kCantOpen = 14;  // SQLITE_CANTOPEN

SqliteError closedError() { return SqliteError("database is closed", kMisuse); }

// Identifiers come from table definitions; quoting every one (with embedded
// quotes doubled) keeps any name from changing what a statement does.
std::string quoteIdentifier(const std::string& identifier) {
    // For example, the name a"b becomes "a""b", which SQLite reads back as the single identifier
    // a"b.
    std::string result = "\"";
    for (char c : identifier) {
        result += c;
        if (c == '"') result += '"';
    }
    return result + "\"";
}

// Lowers ASCII letters only, as SQLite does when it compares column names; the bytes of other
// UTF-8 letters pass unchanged. 'A' is 65 and 'a' is 97, hence the 32.
std::string lowered(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

std::filesystem::path resolvePath(const std::string& dbFilename) {
    // A NUL byte would end the name early once it is passed on as a C string, and a different file
    // would be opened.
    if (dbFilename.empty() || dbFilename.find('\0') != std::string::npos) {
        throw SqliteError("invalid database file name", kCantOpen);
    }
    std::filesystem::path path(dbFilename);
    if (path.is_relative()) {
        path = foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) / path;
    }
    return path;
}

// The database and its -wal and -shm files are private to the user: they hold
// tokens and personal data. SQLite creates the -wal and -shm files with the
// mode of the database file, so creating that one 0600 (and narrowing a file
// an earlier version made readable to others) covers all three.
void makeDatabaseFilesPrivate(const std::filesystem::path& path) {
    // The mode applies only to a file created by this call, which is why files that already exist
    // are narrowed in the loop below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path file = path.string() + suffix;
        struct stat status {};
        // Mode 0644 has group and other bits set and becomes 0600, while 0600 is left alone. lstat
        // looks at the entry itself, so a symbolic link does not count as a regular file and is
        // skipped, as is a missing file.
        if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IRWXG | S_IRWXO))) {
            ::chmod(file.c_str(), status.st_mode & S_IRWXU);
        }
    }
}

// The context a lock or transaction body receives; it lives for the body's call.
class BoundContext final : public ConnectionContext {
public:
    // Calls go straight to the connection, because withWriter or withReader has already reserved
    // it for this thread; the database's own execute would throw inside a write body.
    explicit BoundContext(SqliteConnection& connection) : connection_(connection) {}

    std::int64_t execute(const std::string& sql, const Parameters& parameters) override {
        return connection_.execute(sql, parameters);
    }
    void query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor) override {
        connection_.query(sql, parameters, visitor);
    }
    std::int64_t executeRuns(const std::string& sql, std::size_t runs, const RunBinder& bind) override {
        return connection_.executeRuns(sql, runs, bind);
    }

private:
    SqliteConnection& connection_;
};

void runBody(SqliteConnection& connection, const std::function<void(ConnectionContext&)>& body) {
    BoundContext context(connection);
    body(context);
}

}  // namespace

// Four mutexes guard separate parts: syncMutex the first-sync state, writeMutex the writer,
// poolMutex the readers and their leases, openMutex opening and closing. open() and close() take
// the others one at a time while holding openMutex, so code that holds one of the others must not
// call ensureOpen().
struct PowerSyncDatabase::Impl {
    Schema schema;
    std::filesystem::path path;
    std::shared_ptr<Logger> logger;
    DatabaseOptions options;
    std::atomic<bool> closed{false};

    // The first-sync state: set by a reported sync, cleared by clearing the
    // synced tables. `closed` is also set under this lock's protection of the
    // waiters (see close()), so no waiter misses it.
    mutable std::mutex syncMutex;
    std::condition_variable_any syncChanged;
    bool hasSynced = false;

    std::mutex writeMutex;
    std::unique_ptr<SqliteConnection> writer;
    // The thread inside a write body, or the empty id. It is atomic because it is compared without
    // writeMutex; a thread finds its own id here only if it stored it itself, so the test is
    // reliable.
    std::atomic<std::thread::id> writeOwner{};

    std::mutex poolMutex;
    std::condition_variable poolChanged;
    std::vector<std::unique_ptr<SqliteConnection>> readers;
    // Points into `readers`, which owns the connections; one that is missing here is leased.
    std::vector<SqliteConnection*> idle;
    // Holds one entry per lease, so a thread that nests reads appears more than once.
    std::vector<std::thread::id> readerOwners;
    bool readersClosed = false;

    std::shared_ptr<WatchHub> hub;

    // Held while opening, and while closing so the two never overlap.
    std::mutex openMutex;
    std::atomic<bool> opened{false};
    std::vector<std::string> initialStatements;

    void log(LogSeverity severity, const std::string& message) const {
        if (logger) logger->log(severity, kTag, message);
    }

    void open();
    void ensureOpen();
    void applySchema(SqliteConnection& connection) const;
    void withWriter(const std::function<void(SqliteConnection&)>& work, bool transactionMayStayOpen = false);
    void withReader(const std::function<void(SqliteConnection&)>& work);
};

void PowerSyncDatabase::Impl::applySchema(SqliteConnection& connection) const {
    // Taking the write lock up front keeps other connections from changing the tables between the
    // checks below and the statements that rely on them.
    connection.run("BEGIN IMMEDIATE");
    try {
        for (const auto& table : schema.tables) {
            const std::string& name = table.viewName();
            std::string create = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(name) + " (\"id\" TEXT PRIMARY KEY NOT NULL";
            for (const auto& column : table.columns) {
                create += ", " + quoteIdentifier(column.name) + " " + sqlTypeName(column.type);
            }
            connection.execute(create + ")", {});

            // A table from an earlier release keeps its rows and gains the
            // columns added since.
            std::set<std::string> existing;
            connection.query("SELECT name FROM pragma_table_info(?)", {name}, [&](const SqlCursor& cursor) {
                existing.insert(lowered(cursor.getString(0)));
                return true;
            });
            for (const auto& column : table.columns) {
                // SQLite treats "Size" and "size" as one column and would refuse to add the
                // second. Only additions are handled: a column dropped from the schema, or
                // declared with another type, stays in the file as it was.
                if (existing.contains(lowered(column.name))) continue;
                connection.execute("ALTER TABLE " + quoteIdentifier(name) + " ADD COLUMN " + quoteIdentifier(column.name) + " " +
                                       sqlTypeName(column.type),
                                   {});
            }

            for (const auto& index : table.indexes) {
                std::string indexName = name + "__" + index.name;
                std::string columns;
                for (const auto& indexed : index.columns) {
                    if (!columns.empty()) columns += ", ";
                    columns += quoteIdentifier(indexed.column) + (indexed.ascending ? " ASC" : " DESC");
                }
                // Written without IF NOT EXISTS, because SQLite leaves that clause out of the text
                // it stores and the comparison below would never match. An index by_date on notes
                // gives CREATE INDEX "notes__by_date" ON "notes" ("date" ASC).
                std::string createIndex = "CREATE INDEX " + quoteIdentifier(indexName) + " ON " + quoteIdentifier(name) + " (" + columns + ")";
                std::optional<std::string> stored;
                connection.query("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", {indexName},
                                 [&](const SqlCursor& cursor) {
                                     stored = cursor.getStringOptional(0);
                                     return false;
                                 });
                // An empty `stored` equals no text, so a missing index is created, an identical
                // one is kept, and a differing one is dropped first because it still holds the
                // name.
                if (stored == createIndex) continue;
                if (stored) connection.execute("DROP INDEX " + quoteIdentifier(indexName), {});
                connection.execute(createIndex, {});
            }
        }
        connection.run("COMMIT");
    } catch (...) {
        connection.rollbackQuietly();
        throw;
    }
}

// Everything is built aside and only kept once it all worked, so a failed
// opening leaves nothing behind and the next use starts over.
void PowerSyncDatabase::Impl::open() {
    schema.validate();
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    makeDatabaseFilesPrivate(path);
    auto openedWriter = std::make_unique<SqliteConnection>(path, SqliteConnection::Role::writer, options.busyTimeout);
    applySchema(*openedWriter);
    // These run at every opening, after the schema is committed, so they must tolerate being
    // repeated. If one fails, the next use starts again from the first.
    for (const auto& statement : initialStatements) openedWriter->execute(statement, {});
    // Discards the table names gathered during set-up, which would otherwise be reported along
    // with the first write.
    openedWriter->takeCommittedTables();

    std::vector<std::unique_ptr<SqliteConnection>> openedReaders;
    // A count of 0 or less still gives one reader; with an empty pool withReader would wait until
    // the close.
    const int readerCount = std::max(1, options.readConnections);
    for (int i = 0; i < readerCount; ++i) {
        openedReaders.push_back(
            std::make_unique<SqliteConnection>(path, SqliteConnection::Role::reader, options.busyTimeout));
    }

    {
        std::lock_guard lock(writeMutex);
        writer = std::move(openedWriter);
    }
    {
        std::lock_guard lock(poolMutex);
        readers = std::move(openedReaders);
        for (const auto& reader : readers) idle.push_back(reader.get());
    }
    hub = std::make_shared<WatchHub>(options.watchThrottle, logger);
    hub->start();
    log(LogSeverity::debug, "opened " + path.filename().string() + " with " + std::to_string(schema.tables.size()) +
                                " tables");
}

void PowerSyncDatabase::Impl::ensureOpen() {
    // Pairs with the release store below: a thread that sees true also sees the writer, readers
    // and hub that open() set up. The second test, under the mutex, keeps two first users from
    // both opening.
    if (opened.load(std::memory_order_acquire)) return;
    std::lock_guard lock(openMutex);
    if (opened.load(std::memory_order_relaxed)) return;
    // close() sets this flag while holding openMutex, so a database closed before its first use
    // can never be opened afterwards.
    if (closed.load()) throw closedError();
    open();
    opened.store(true, std::memory_order_release);
}

void PowerSyncDatabase::Impl::withWriter(const std::function<void(SqliteConnection&)>& work, bool transactionMayStayOpen) {
    // writeMutex is not recursive, so a nested write on this thread would wait for itself.
    if (writeOwner.load() == std::this_thread::get_id()) {
        throw SqliteError("this thread already holds the write connection; use the context its body received",
                          kMisuse);
    }
    ensureOpen();
    std::exception_ptr failure;
    std::vector<std::string> committed;
    {
        std::lock_guard lock(writeMutex);
        if (!writer) throw closedError();
        writeOwner = std::this_thread::get_id();
        try {
            work(*writer);
        } catch (...) {
            // Held back so that the rollback, the table collection and the owner reset below still
            // run. The body's own error takes precedence over the one about an open transaction.
            failure = std::current_exception();
        }
        if (writer->inTransaction() && !transactionMayStayOpen) {
            writer->rollbackQuietly();
            if (!failure) {
                failure = std::make_exception_ptr(
                    SqliteError("a write lock's body left a transaction open; it was rolled back", kMisuse));
            }
        }
        // Taken after a failure too: statements that committed before the body threw stay in the
        // database, and watchers must hear of them. It happens under the lock, before another
        // thread can use the writer.
        committed = writer->takeCommittedTables();
        writeOwner = std::thread::id{};
    }
    // Notified after the lock is released: the refreshed queries run on read
    // connections and see the commit.
    hub->tablesChanged(committed);
    if (failure) std::rethrow_exception(failure);
}

void PowerSyncDatabase::Impl::withReader(const std::function<void(SqliteConnection&)>& work) {
    ensureOpen();
    SqliteConnection* connection = nullptr;
    {
        std::unique_lock lock(poolMutex);
        poolChanged.wait(lock, [&] { return readersClosed || !idle.empty(); });
        if (readersClosed) throw closedError();
        connection = idle.back();
        idle.pop_back();
        readerOwners.push_back(std::this_thread::get_id());
    }
    auto giveBack = [&] {
        // A snapshot left open would pin the write-ahead log and hide later commits.
        connection->rollbackQuietly();
        {
            std::lock_guard lock(poolMutex);
            idle.push_back(connection);
            // Removes a single entry, so an outer read on the same thread keeps its own.
            readerOwners.erase(std::find(readerOwners.begin(), readerOwners.end(), std::this_thread::get_id()));
        }
        // close() waits on the same condition for a full pool, so waking just one thread could
        // pick a waiter that cannot proceed yet.
        poolChanged.notify_all();
    };
    try {
        work(*connection);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

PowerSyncDatabase::PowerSyncDatabase(Schema schema, const std::string& dbFilename, std::shared_ptr<Logger> logger,
                                     std::vector<std::string> initialStatements, DatabaseOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->schema = std::move(schema);
    impl_->logger = std::move(logger);
    impl_->options = options;
    impl_->initialStatements = std::move(initialStatements);
    // Resolved here so that an unusable name throws from the constructor even when opening is put
    // off, and path() works before the file exists.
    impl_->path = resolvePath(dbFilename);
    if (!options.openOnFirstUse) impl_->ensureOpen();
}

PowerSyncDatabase::~PowerSyncDatabase() {
    try {
        // close() can throw, and an exception leaving a destructor would end the program.
        close();
    } catch (const std::exception& error) {
        impl_->log(LogSeverity::error, std::string("closing failed: ") + error.what());
    }
}

const Schema& PowerSyncDatabase::schema() const { return impl_->schema; }
const std::filesystem::path& PowerSyncDatabase::path() const { return impl_->path; }

std::int64_t PowerSyncDatabase::execute(const std::string& sql, const Parameters& parameters) {
    std::int64_t changes = 0;
    // Each call is a complete write: a lone BEGIN is rolled back and reported as an error.
    // Statements that belong together go through runLocked.
    impl_->withWriter([&](SqliteConnection& connection) { changes = connection.execute(sql, parameters); },
                      /*transactionMayStayOpen=*/false);
    return changes;
}

void PowerSyncDatabase::query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor) {
    // Uses a read connection even when called from a write body, so that body's uncommitted rows
    // are not visible here.
    impl_->withReader([&](SqliteConnection& connection) { connection.query(sql, parameters, visitor); });
}

void PowerSyncDatabase::runLocked(LockKind kind, const std::function<void(ConnectionContext&)>& body) {
    switch (kind) {
        case LockKind::readLock:
            impl_->withReader([&](SqliteConnection& connection) { runBody(connection, body); });
            return;
        case LockKind::readTransaction:
            impl_->withReader([&](SqliteConnection& connection) {
                // A plain BEGIN fixes its snapshot at the first read, and later reads in the body
                // see the same state. An exception needs no handler, because withReader rolls back
                // before the connection returns to the pool.
                connection.run("BEGIN");
                runBody(connection, body);
                // The body may have ended the transaction itself, and a COMMIT without one is an
                // error.
                if (connection.inTransaction()) connection.run("COMMIT");
            });
            return;
        case LockKind::writeLock:
            // Without a surrounding transaction each statement commits by itself, so an exception
            // does not undo the earlier ones.
            impl_->withWriter([&](SqliteConnection& connection) { runBody(connection, body); });
            return;
        case LockKind::writeTransaction:
            impl_->withWriter([&](SqliteConnection& connection) {
                // IMMEDIATE claims the write lock now, so a busy database shows up before the body
                // has done anything. A COMMIT that fails also reaches the handler below and is
                // rolled back.
                connection.run("BEGIN IMMEDIATE");
                try {
                    runBody(connection, body);
                    if (connection.inTransaction()) connection.run("COMMIT");
                } catch (...) {
                    connection.rollbackQuietly();
                    throw;
                }
            });
            return;
    }
}

WatchSubscription PowerSyncDatabase::watchChanges(const std::string& sql, const Parameters& parameters,
                                                  WatchHandlers handlers) {
    std::set<std::string> tables;
    // Only the number of parameters is passed on, so the watched tables do not depend on their
    // values.
    impl_->withReader([&](SqliteConnection& connection) { tables = connection.tablesRead(sql, parameters.size()); });
    return impl_->hub->add(std::move(tables), std::move(handlers));
}

void PowerSyncDatabase::disconnect() { impl_->log(LogSeverity::debug, "disconnected"); }

void PowerSyncDatabase::disconnectAndClear(bool clearLocal) {
    disconnect();
    // One transaction covers every table: if a delete fails, all rows stay and hasSynced keeps its
    // value, since the exception skips the reset below.
    writeTransaction([&](ConnectionContext& context) {
        for (const auto& table : impl_->schema.tables) {
            if (table.localOnly && !clearLocal) continue;
            context.execute("DELETE FROM " + quoteIdentifier(table.viewName()));
        }
    });
    {
        // The synced rows are gone, so the next wait is for a new first sync.
        std::lock_guard lock(impl_->syncMutex);
        impl_->hasSynced = false;
    }
    impl_->log(LogSeverity::info, clearLocal ? "cleared every table" : "cleared every synced table");
}

void PowerSyncDatabase::waitForFirstSync(std::stop_token stop) {
    std::unique_lock lock(impl_->syncMutex);
    // Wakes on a sync, a close or a stop request. The checks that follow set the precedence: a
    // completed sync beats a close, and both beat cancellation.
    impl_->syncChanged.wait(lock, stop, [&] { return impl_->hasSynced || impl_->closed.load(); });
    if (impl_->hasSynced) return;
    if (impl_->closed.load()) throw closedError();
    throw runtime::CancellationError();
}

void PowerSyncDatabase::reportSyncCompleted() {
    bool first = false;
    {
        std::lock_guard lock(impl_->syncMutex);
        // Tested and set under one lock, so only one of several simultaneous reports logs. After a
        // clear, the next report counts as the first again.
        first = !impl_->hasSynced;
        impl_->hasSynced = true;
    }
    impl_->syncChanged.notify_all();
    if (first) impl_->log(LogSeverity::debug, "first sync completed");
}

bool PowerSyncDatabase::hasSynced() const {
    std::lock_guard lock(impl_->syncMutex);
    return impl_->hasSynced;
}

void PowerSyncDatabase::close() {
    // This check and the next come before any waiting, because close() would otherwise wait for a
    // body further up its own call stack.
    if (impl_->writeOwner.load() == std::this_thread::get_id()) {
        throw SqliteError("close() was called inside a write body of the same database", kMisuse);
    }
    {
        std::lock_guard lock(impl_->poolMutex);
        const auto& owners = impl_->readerOwners;
        if (std::find(owners.begin(), owners.end(), std::this_thread::get_id()) != owners.end()) {
            throw SqliteError("close() was called inside a read body of the same database", kMisuse);
        }
    }
    // Held to the end, so that an open under way finishes before the close.
    std::lock_guard openLock(impl_->openMutex);
    {
        std::lock_guard lock(impl_->syncMutex);
        impl_->closed = true;
    }
    impl_->syncChanged.notify_all();
    // Stopped while the connections still exist, since refreshed queries need a reader. The hub is
    // null if the database was never opened.
    if (impl_->hub) impl_->hub->stop();
    bool wasOpen = false;
    {
        // Waits for a running write body to finish; writes queued behind this lock then find no
        // writer and throw.
        std::lock_guard lock(impl_->writeMutex);
        wasOpen = impl_->writer != nullptr;
        impl_->writer.reset();
    }
    {
        std::unique_lock lock(impl_->poolMutex);
        impl_->readersClosed = true;
        impl_->poolChanged.notify_all();
        // With three readers and one leased, `idle` holds 2 and this waits for giveBack to make it
        // 3. On a repeated close, or one without an opening, 0 equals 0 and it passes at once.
        impl_->poolChanged.wait(lock, [&] { return impl_->idle.size() == impl_->readers.size(); });
        impl_->idle.clear();
        impl_->readers.clear();
    }
    if (wasOpen) impl_->log(LogSeverity::debug, "closed");
}

bool PowerSyncDatabase::isClosed() const { return impl_->closed.load(); }

}  // namespace powersync
