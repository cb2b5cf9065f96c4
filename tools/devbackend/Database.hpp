#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace devbackend {

struct Blob {
    std::string bytes;
};

using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Blob>;
using Row = std::vector<Value>;

bool isNull(const Value& value);
std::string text(const Value& value);  // "" for null
std::int64_t integer(const Value& value);  // 0 for null
std::optional<std::string> optionalText(const Value& value);

// One SQLite connection shared by every request thread. All access goes
// through a Transaction, which holds the connection's mutex for its whole
// life, so each request's reads and writes are one atomic step.
class Database {
public:
    // An empty path opens a private in-memory database.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void exec(std::string_view sql, std::initializer_list<Value> params = {});
        std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params = {});
        std::vector<Row> query(std::string_view sql, const std::vector<Value>& params);
        std::optional<Row> queryOne(std::string_view sql, std::initializer_list<Value> params = {});
        int changes() const;
        void commit();

    private:
        Database& db_;
        std::unique_lock<std::mutex> lock_;
        bool done_ = false;
    };

private:
    std::vector<Row> run(std::string_view sql, const Value* params, std::size_t count);

    std::mutex mutex_;
    sqlite3* handle_ = nullptr;
};

}  // namespace devbackend
