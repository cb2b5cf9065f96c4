/*
 * Runs SQL on one SQLite connection and converts between Value variants and column types. A
 * Transaction locks the database's mutex, issues BEGIN IMMEDIATE and passes its statements to
 * Database::run, which prepares, binds, collects the rows and finalizes. Work lasts only if commit
 * succeeds; otherwise the destructor rolls it back. Failures while preparing, binding or stepping
 * surface as std::runtime_error with the connection's message.
 */
#include "tools/devbackend/Database.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace devbackend {

bool isNull(const Value& value) { return std::holds_alternative<std::nullptr_t>(value); }

// Integers become decimal digits and a Blob's bytes come back unchanged, so the result need not be
// readable text.
std::string text(const Value& value) {
    if (auto s = std::get_if<std::string>(&value)) return *s;
    if (auto i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (auto b = std::get_if<Blob>(&value)) return b->bytes;
    return {};
}

// Text goes through std::stoll, which throws when it finds no leading number or the number
// overflows; a Blob gives 0, as null does.
std::int64_t integer(const Value& value) {
    if (auto i = std::get_if<std::int64_t>(&value)) return *i;
    if (auto s = std::get_if<std::string>(&value)) return std::stoll(*s);
    return 0;
}

std::optional<std::string> optionalText(const Value& value) {
    if (isNull(value)) return std::nullopt;
    return text(value);
}

namespace {

// Owns one prepared statement; the destructor finalizes it even when bind or all throws.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        // With no tail pointer, SQLite compiles only the first statement in the text, so pass one
        // statement per call.
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, so value need
    // not outlive the call.
    void bind(int index, const Value& value) {
        int rc = SQLITE_OK;
        if (isNull(value)) {
            rc = sqlite3_bind_null(stmt_, index);
        } else if (auto i = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt_, index, *i);
        } else if (auto s = std::get_if<std::string>(&value)) {
            rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (auto b = std::get_if<Blob>(&value)) {
            rc = sqlite3_bind_blob(stmt_, index, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("SQL bind failed: ") + sqlite3_errmsg(db_));
    }

    // Steps until SQLITE_DONE, so statements that yield no rows also run to completion here and
    // return an empty vector.
    std::vector<Row> all() {
        std::vector<Row> rows;
        for (;;) {
            int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE) return rows;
            if (rc != SQLITE_ROW) throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
            int columns = sqlite3_column_count(stmt_);
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt_, c)) {
                case SQLITE_NULL: row.emplace_back(nullptr); break;
                case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, c))); break;
                case SQLITE_BLOB: {
                    auto data = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
                    // SQLite returns a null pointer for a zero-length blob, and std::string must
                    // not be built from null.
                    row.emplace_back(Blob{std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))});
                    break;
                }
                // Floating-point columns land here along with text, so a real number reaches
                // callers as its text form.
                default: {
                    auto data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
                    row.emplace_back(std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))));
                }
                }
            }
            rows.push_back(std::move(row));
        }
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Database::Database(const std::string& path) {
    auto name = path.empty() ? std::string(":memory:") : path;
    // NOMUTEX turns off SQLite's own locking of the connection; the mutex each Transaction holds
    // takes its place.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name.c_str(), &handle_, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and must be closed here,
        // because the destructor does not run when the constructor throws.
        std::string message = handle_ ? sqlite3_errmsg(handle_) : "out of memory";
        sqlite3_close(handle_);
        throw std::runtime_error("cannot open database: " + message);
    }
    // Waits up to 5000 ms for a lock held by another connection to the same file before a
    // statement fails.
    sqlite3_busy_timeout(handle_, 5000);
    run("PRAGMA foreign_keys = ON", nullptr, 0);
}

Database::~Database() { sqlite3_close(handle_); }

std::vector<Row> Database::run(std::string_view sql, const Value* params, std::size_t count) {
    Statement statement(handle_, sql);
    for (std::size_t i = 0; i < count; ++i) statement.bind(static_cast<int>(i + 1), params[i]);
    return statement.all();
}

// lock_ is taken before BEGIN and, being a member, is released only after the destructor's
// rollback, so no other thread can slip into an open transaction. The mutex is not recursive: a
// thread must not open a second Transaction on this database while its first one lives.
Database::Transaction::Transaction(Database& db) : db_(db), lock_(db.mutex_) {
    db_.run("BEGIN IMMEDIATE", nullptr, 0);
}

Database::Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.run("ROLLBACK", nullptr, 0);
        } catch (...) {
            // The connection is unusable only if rollback itself fails; the
            // next BEGIN then reports it.
        }
    }
}

void Database::Transaction::exec(std::string_view sql, std::initializer_list<Value> params) {
    db_.run(sql, params.begin(), params.size());
}

std::vector<Row> Database::Transaction::query(std::string_view sql, std::initializer_list<Value> params) {
    return db_.run(sql, params.begin(), params.size());
}

std::vector<Row> Database::Transaction::query(std::string_view sql, const std::vector<Value>& params) {
    return db_.run(sql, params.data(), params.size());
}

// Collects the whole result before keeping the first row, so a broad query still pays for every
// row.
std::optional<Row> Database::Transaction::queryOne(std::string_view sql, std::initializer_list<Value> params) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// Counts the rows of the most recent INSERT, UPDATE or DELETE; a SELECT in between leaves the
// number unchanged.
int Database::Transaction::changes() const { return sqlite3_changes(db_.handle_); }

void Database::Transaction::commit() {
    db_.run("COMMIT", nullptr, 0);
    // Set only after COMMIT succeeds, so when it throws the destructor still attempts a rollback.
    done_ = true;
}

}  // namespace devbackend
