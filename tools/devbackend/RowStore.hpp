#pragma once

#include "tools/devbackend/Database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devbackend {

struct StoredRow {
    std::int64_t seq = 0;
    nlohmann::json data;
};

// What SQLite narrows a table's rows to through its indexes, before the
// caller's own filters run over what is left.
struct RowSelection {
    // Only rows whose key (keyOf) is one of these.
    std::optional<std::vector<std::string>> keys;
    // Only rows whose `ownerColumn` member ("user_id" or "id") is the text
    // `owner`.
    std::optional<std::string> ownerColumn;
    std::string owner;
};

// Tables of JSON rows keyed by (schema, table), in insertion order. A row's
// "id" member, when present, is unique within its table. Every call runs
// inside the caller's transaction.
class RowStore {
public:
    static void createSchema(Database::Transaction& tx);

    static bool tableExists(Database::Transaction& tx, const std::string& schema, const std::string& table);
    static bool schemaHasTables(Database::Transaction& tx, const std::string& schema);
    static void ensureTable(Database::Transaction& tx, const std::string& schema, const std::string& table);
    static void dropTable(Database::Transaction& tx, const std::string& schema, const std::string& table);

    static std::vector<StoredRow> rows(Database::Transaction& tx, const std::string& schema, const std::string& table);
    static std::vector<StoredRow> select(Database::Transaction& tx, const std::string& schema,
                                         const std::string& table, const RowSelection& selection);
    static std::optional<StoredRow> findById(Database::Transaction& tx, const std::string& schema,
                                             const std::string& table, const nlohmann::json& id);
    // Both throw HttpFailure 409 "23505" when the row's key is another row's.
    static void insert(Database::Transaction& tx, const std::string& schema, const std::string& table,
                       const nlohmann::json& row);
    static void replace(Database::Transaction& tx, const std::string& schema, const std::string& table,
                        std::int64_t seq, const nlohmann::json& row);
    static void remove(Database::Transaction& tx, std::int64_t seq);
    // Inserts the row, or merges its members into the row with the same "id".
    static nlohmann::json merge(Database::Transaction& tx, const std::string& schema, const std::string& table,
                                const nlohmann::json& row);

    // The text that makes "id" unique. Values the REST filters hold equal
    // share it: a string is its text, an integral number its decimal digits
    // (so 7, 7.0 and "7" are one key), anything else its JSON text.
    static std::optional<std::string> keyOf(const nlohmann::json& row);
};

}  // namespace devbackend
