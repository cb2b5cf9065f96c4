#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "PowerSync/ConnectionContext.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace powersync {

// Internal to the database: one SQLite connection with a cache of prepared
// statements. Not thread-safe; the database hands each connection to one
// thread at a time.
//
// The write connection also records which tables committed transactions
// changed, for the watches.
class SqliteConnection {
public:
    enum class Role { writer, reader };

    SqliteConnection(const std::filesystem::path& path, Role role, std::chrono::milliseconds busyTimeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::int64_t execute(const std::string& sql, const Parameters& parameters);
    // See ConnectionContext::executeRuns: one leased statement, bound run by run.
    std::int64_t executeRuns(const std::string& sql, std::size_t runs, const RunBinder& bind);
    void query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor);
    // Runs fixed SQL without parameters (transaction control, pragmas).
    void run(const char* sql);
    // Rolls back an open transaction, if any; never throws.
    void rollbackQuietly() noexcept;
    bool inTransaction() const;

    // The tables (lower-cased) that `sql` reads, found by preparing it.
    // Throws when it cannot be prepared or `parameterCount` does not match.
    std::set<std::string> tablesRead(const std::string& sql, std::size_t parameterCount);

    // Writer only: the tables (lower-cased) changed by transactions committed
    // since the last call.
    std::vector<std::string> takeCommittedTables();

private:
    void closeConnection() noexcept;

    struct Cached {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
        std::list<std::string>::iterator recency;
    };
    class Lease;

    Lease lease(const std::string& sql, const Parameters& parameters);
    Lease lease(const std::string& sql);
    std::int64_t step(sqlite3_stmt* statement);
    sqlite3_stmt* prepare(const std::string& sql, bool persistent);
    [[noreturn]] void fail(int code) const;

    static int authorizeWrite(void* self, int action, const char* name, const char*, const char*, const char*);
    static void onUpdate(void* self, int operation, const char* database, const char* table, long long rowid);
    static int onCommit(void* self);
    static void onRollback(void* self);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Cached> cache_;
    std::list<std::string> recency_;
    std::string droppingObject_;
    std::string lastChangedTable_;
    std::vector<std::string> pendingTables_;
    std::vector<std::string> committedTables_;
};

}  // namespace powersync
