#include "PowerSync/SqliteConnection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#include "PowerSync/SqliteError.hpp"

namespace powersync {
namespace {

constexpr std::size_t kStatementCacheSize = 64;
// A prepared statement grows with its parameters; one with thousands of them
// takes megabytes, so such statements run once and are not kept.
constexpr int kMostCachedParameters = 4096;

std::string lowered(const char* text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return result;
}

bool onlyWhitespace(const char* text) {
    for (; *text; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text))) return false;
    }
    return true;
}


int collectReadTables(void* tables, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table != nullptr && *table != '\0') {
        static_cast<std::set<std::string>*>(tables)->insert(lowered(table));
    }
    return SQLITE_OK;
}

}  // namespace

// Deleting a whole table without a WHERE clause takes a shortcut that skips
// the update hook; answering SQLITE_IGNORE to the delete disables it, so every
// deleted row reaches the watches. DROP TABLE and DROP VIEW authorise a delete
// of the dropped object right after the drop itself, and ignoring that one
// would silently cancel the drop, so it is let through.
int SqliteConnection::authorizeWrite(void* self, int action, const char* name, const char*, const char*, const char*) {
    auto& dropping = static_cast<SqliteConnection*>(self)->droppingObject_;
    switch (action) {
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_TEMP_VIEW:
            dropping = name ? name : "";
            return SQLITE_OK;
        case SQLITE_DELETE: {
            bool dropped = name != nullptr && dropping == name;
            dropping.clear();
            if (dropped || name == nullptr || std::strncmp(name, "sqlite_", 7) == 0) return SQLITE_OK;
            return SQLITE_IGNORE;
        }
        default:
            return SQLITE_OK;
    }
}

// A cached (or, when the cached one is busy, a one-off) statement with its
// parameters bound; reset and unbound when the lease ends, so no read
// snapshot outlives the call.
class SqliteConnection::Lease {
public:
    Lease(sqlite3_stmt* statement, Cached* cached) : statement_(statement), cached_(cached) {}
    Lease(Lease&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr)), cached_(std::exchange(other.cached_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
        if (cached_) {
            if (statement_) {
                sqlite3_reset(statement_);
                sqlite3_clear_bindings(statement_);
            }
            cached_->inUse = false;
        } else if (statement_) {
            sqlite3_finalize(statement_);
        }
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
    Cached* cached_;
};

SqliteConnection::SqliteConnection(const std::filesystem::path& path, Role role, std::chrono::milliseconds busyTimeout) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (role == Role::writer) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.string().c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(message, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    try {
        if (role == Role::writer) {
            query("PRAGMA journal_mode=WAL", {}, [&](const SqlCursor& cursor) {
                auto mode = cursor.getStringOptional(0);
                if (!mode || lowered(mode->c_str()) != "wal") {
                    throw SqliteError("the database file does not support write-ahead logging", SQLITE_CANTOPEN);
                }
                return false;
            });
            // Every commit reaches the disk before it is reported: a commit
            // that returned survives a crash of the process or the machine.
            run("PRAGMA synchronous=FULL");
            // A statement that writes many rows keeps a journal of its own
            // so that it can be undone alone (a refused insert that is then
            // retried as an update); in a temporary file, that journal's
            // writes nearly double those of a large bulk insert.
            run("PRAGMA temp_store=MEMORY");
            sqlite3_set_authorizer(db_, authorizeWrite, this);
            sqlite3_update_hook(db_, onUpdate, this);
            sqlite3_commit_hook(db_, onCommit, this);
            sqlite3_rollback_hook(db_, onRollback, this);
        } else {
            run("PRAGMA query_only=1");
        }
    } catch (...) {
        // No destructor runs for a constructor that throws. The statements
        // cached so far go first: with any left, close_v2 would keep the
        // connection and its memory for good.
        closeConnection();
        throw;
    }
}

SqliteConnection::~SqliteConnection() { closeConnection(); }

void SqliteConnection::closeConnection() noexcept {
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.statement);
    cache_.clear();
    recency_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteConnection::fail(int code) const { throw SqliteError(sqlite3_errmsg(db_), code); }

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql, bool persistent) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &tail);
    if (rc != SQLITE_OK) fail(rc);
    if (tail != nullptr && !onlyWhitespace(tail)) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
        bool more = rc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (more) {
            sqlite3_finalize(statement);
            throw SqliteError("only one statement can run per call; the text holds more", SQLITE_MISUSE);
        }
    }
    return statement;
}

SqliteConnection::Lease SqliteConnection::lease(const std::string& sql) {
    auto found = cache_.find(sql);
    std::optional<Lease> leased;
    if (found != cache_.end() && !found->second.inUse) {
        recency_.splice(recency_.begin(), recency_, found->second.recency);
        found->second.inUse = true;
        leased.emplace(found->second.statement, &found->second);
    } else if (found != cache_.end()) {
        // Re-entered from a row mapper running the same SQL.
        leased.emplace(prepare(sql, false), nullptr);
    } else {
        sqlite3_stmt* statement = prepare(sql, true);
        if (statement != nullptr && sqlite3_bind_parameter_count(statement) > kMostCachedParameters) {
            return Lease(statement, nullptr);
        }
        if (cache_.size() >= kStatementCacheSize) {
            for (auto it = recency_.rbegin(); it != recency_.rend(); ++it) {
                auto victim = cache_.find(*it);
                if (victim->second.inUse) continue;
                sqlite3_finalize(victim->second.statement);
                recency_.erase(victim->second.recency);
                cache_.erase(victim);
                break;
            }
        }
        recency_.push_front(sql);
        auto& cached = cache_[sql];
        cached.statement = statement;
        cached.recency = recency_.begin();
        cached.inUse = true;
        leased.emplace(statement, &cached);
    }
    return std::move(*leased);
}

SqliteConnection::Lease SqliteConnection::lease(const std::string& sql, const Parameters& parameters) {
    Lease leased = lease(sql);
    sqlite3_stmt* statement = leased.get();
    int expected = statement ? sqlite3_bind_parameter_count(statement) : 0;
    if (static_cast<std::size_t>(expected) != parameters.size()) {
        throw SqliteError("the statement takes " + std::to_string(expected) + " parameters but " +
                              std::to_string(parameters.size()) + " were given",
                          SQLITE_RANGE);
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        int index = static_cast<int>(i + 1);
        int rc = std::visit(
            [&](const auto& value) -> int {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(statement, index, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(statement, index, value);
                } else {
                    // The parameters outlive the statement's use: the lease
                    // unbinds them before the call returns.
                    return sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_STATIC,
                                               SQLITE_UTF8);
                }
            },
            parameters[i].storage());
        if (rc != SQLITE_OK) fail(rc);
    }
    return leased;
}

std::int64_t SqliteConnection::step(sqlite3_stmt* statement) {
    sqlite3_int64 before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE,
    // so a statement that changed nothing must not report it.
    return sqlite3_total_changes64(db_) != before ? sqlite3_changes64(db_) : 0;
}

std::int64_t SqliteConnection::execute(const std::string& sql, const Parameters& parameters) {
    Lease leased = lease(sql, parameters);
    sqlite3_stmt* statement = leased.get();
    if (!statement) return 0;
    return step(statement);
}

namespace {

// Binds straight into the statement; counts what it is given so that a
// wrong number of parameters fails as it does for execute.
class StatementBinder final : public ParameterBinder {
public:
    StatementBinder(sqlite3_stmt* statement, int expected) : statement_(statement), expected_(expected) {}

    void bindNull() override {
        if (auto index = next()) check(sqlite3_bind_null(statement_, index));
    }
    void bindInt64(std::int64_t value) override {
        if (auto index = next()) check(sqlite3_bind_int64(statement_, index, value));
    }
    void bindDouble(double value) override {
        if (auto index = next()) check(sqlite3_bind_double(statement_, index, value));
    }
    void bindText(std::string_view text) override {
        if (auto index = next()) {
            check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
        }
    }

    std::size_t given() const { return given_; }
    int failure() const { return failure_; }

private:
    // The 1-based index of the next parameter; 0 once past the statement's own.
    int next() {
        ++given_;
        return given_ <= static_cast<std::size_t>(expected_) ? static_cast<int>(given_) : 0;
    }
    void check(int rc) {
        if (rc != SQLITE_OK && failure_ == SQLITE_OK) failure_ = rc;
    }

    sqlite3_stmt* statement_;
    int expected_;
    std::size_t given_ = 0;
    int failure_ = SQLITE_OK;
};

}  // namespace

std::int64_t SqliteConnection::executeRuns(const std::string& sql, std::size_t runs, const RunBinder& bind) {
    if (runs == 0) return 0;
    Lease leased = lease(sql);
    sqlite3_stmt* statement = leased.get();
    const int expected = statement ? sqlite3_bind_parameter_count(statement) : 0;
    std::int64_t changes = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        if (run > 0 && statement) sqlite3_reset(statement);
        StatementBinder binder(statement, statement ? expected : 0);
        bind(run, binder);
        if (binder.given() != static_cast<std::size_t>(expected)) {
            throw SqliteError("the statement takes " + std::to_string(expected) + " parameters but " +
                                  std::to_string(binder.given()) + " were given",
                              SQLITE_RANGE);
        }
        if (binder.failure() != SQLITE_OK) fail(binder.failure());
        if (statement) changes += step(statement);
    }
    return changes;
}

void SqliteConnection::query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor) {
    Lease leased = lease(sql, parameters);
    sqlite3_stmt* statement = leased.get();
    if (!statement) return;
    SqlCursor cursor(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!visitor(cursor)) return;
    }
    if (rc != SQLITE_DONE) fail(rc);
}

void SqliteConnection::run(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(text, sqlite3_extended_errcode(db_));
    }
}

void SqliteConnection::rollbackQuietly() noexcept {
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::set<std::string> SqliteConnection::tablesRead(const std::string& sql, std::size_t parameterCount) {
    std::set<std::string> tables;
    sqlite3_set_authorizer(db_, collectReadTables, &tables);
    sqlite3_stmt* statement = nullptr;
    try {
        statement = prepare(sql, false);
    } catch (...) {
        sqlite3_set_authorizer(db_, nullptr, nullptr);
        throw;
    }
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    int expected = statement ? sqlite3_bind_parameter_count(statement) : 0;
    sqlite3_finalize(statement);
    if (static_cast<std::size_t>(expected) != parameterCount) {
        throw SqliteError("the statement takes " + std::to_string(expected) + " parameters but " +
                              std::to_string(parameterCount) + " were given",
                          SQLITE_RANGE);
    }
    return tables;
}

std::vector<std::string> SqliteConnection::takeCommittedTables() { return std::exchange(committedTables_, {}); }

void SqliteConnection::onUpdate(void* self, int, const char*, const char* table, long long) {
    auto* connection = static_cast<SqliteConnection*>(self);
    // Bulk writes touch one table row after row: check the last one first.
    if (connection->lastChangedTable_ == table) return;
    connection->lastChangedTable_ = table;
    auto& pending = connection->pendingTables_;
    std::string name = lowered(table);
    if (std::find(pending.begin(), pending.end(), name) == pending.end()) pending.push_back(std::move(name));
}

int SqliteConnection::onCommit(void* self) {
    auto* connection = static_cast<SqliteConnection*>(self);
    for (auto& table : connection->pendingTables_) {
        auto& committed = connection->committedTables_;
        if (std::find(committed.begin(), committed.end(), table) == committed.end()) committed.push_back(table);
    }
    connection->pendingTables_.clear();
    connection->lastChangedTable_.clear();
    return 0;
}

void SqliteConnection::onRollback(void* self) {
    auto* connection = static_cast<SqliteConnection*>(self);
    connection->pendingTables_.clear();
    connection->lastChangedTable_.clear();
}

}  // namespace powersync
