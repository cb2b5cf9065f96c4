/*
 * Maps every logical table onto two fixed SQL tables: rest_tables lists the names that exist,
 * rest_rows holds the rows of them all as JSON text. Lookups by "id" and the unique index use the
 * row_key column, which keyOf derives from the JSON, so each write sets both together. Reads hand
 * back a row's seq, the handle that replace and remove take. insert does not register its table,
 * so ensureTable has to run for tableExists to see it; merge does that itself.
 */
#include "tools/devbackend/RowStore.hpp"

namespace devbackend {

void RowStore::createSchema(Database::Transaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS rest_tables(schema_name TEXT NOT NULL, table_name TEXT NOT NULL,"
            " PRIMARY KEY(schema_name, table_name))");
    // AUTOINCREMENT never reuses a seq, even after deletes, so ordering by it gives insertion
    // order.
    tx.exec("CREATE TABLE IF NOT EXISTS rest_rows(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " schema_name TEXT NOT NULL, table_name TEXT NOT NULL, row_key TEXT, data TEXT NOT NULL)");
    // Rows without a key stay out of this index, so a table can hold many of them, while a second
    // row with the same key fails to insert.
    tx.exec("CREATE UNIQUE INDEX IF NOT EXISTS rest_rows_key ON rest_rows(schema_name, table_name, row_key)"
            " WHERE row_key IS NOT NULL");
    tx.exec("CREATE INDEX IF NOT EXISTS rest_rows_table ON rest_rows(schema_name, table_name, seq)");
}

bool RowStore::tableExists(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    return tx.queryOne("SELECT 1 FROM rest_tables WHERE schema_name = ? AND table_name = ?", {schema, table})
        .has_value();
}

bool RowStore::schemaHasTables(Database::Transaction& tx, const std::string& schema) {
    return tx.queryOne("SELECT 1 FROM rest_tables WHERE schema_name = ?", {schema}).has_value();
}

void RowStore::ensureTable(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    tx.exec("INSERT OR IGNORE INTO rest_tables(schema_name, table_name) VALUES (?, ?)", {schema, table});
}

void RowStore::dropTable(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    // Nothing links the two tables in SQL; rows left behind would reappear once the name is
    // registered again.
    tx.exec("DELETE FROM rest_rows WHERE schema_name = ? AND table_name = ?", {schema, table});
    tx.exec("DELETE FROM rest_tables WHERE schema_name = ? AND table_name = ?", {schema, table});
}

// A null "id" counts as none. Strings are used bare and other values as their JSON text, so 7 and
// "7" both give the key 7 and collide.
std::optional<std::string> RowStore::keyOf(const nlohmann::json& row) {
    auto id = row.find("id");
    if (id == row.end() || id->is_null()) return std::nullopt;
    return id->is_string() ? id->get<std::string>() : id->dump();
}

std::vector<StoredRow> RowStore::rows(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    std::vector<StoredRow> out;
    for (auto& row : tx.query("SELECT seq, data FROM rest_rows WHERE schema_name = ? AND table_name = ? ORDER BY seq",
                              {schema, table})) {
        out.push_back({integer(row[0]), nlohmann::json::parse(text(row[1]))});
    }
    return out;
}

std::optional<StoredRow> RowStore::findById(Database::Transaction& tx, const std::string& schema,
                                            const std::string& table, const nlohmann::json& id) {
    // Wrapped as a row so that the lookup converts the id exactly as the writes do.
    nlohmann::json probe = {{"id", id}};
    auto key = keyOf(probe);
    if (!key) return std::nullopt;
    auto row = tx.queryOne("SELECT seq, data FROM rest_rows WHERE schema_name = ? AND table_name = ? AND row_key = ?",
                           {schema, table, *key});
    if (!row) return std::nullopt;
    return StoredRow{integer((*row)[0]), nlohmann::json::parse(text((*row)[1]))};
}

void RowStore::insert(Database::Transaction& tx, const std::string& schema, const std::string& table,
                      const nlohmann::json& row) {
    auto key = keyOf(row);
    tx.exec("INSERT INTO rest_rows(schema_name, table_name, row_key, data) VALUES (?, ?, ?, ?)",
            {schema, table, key ? Value(*key) : Value(nullptr), row.dump()});
}

// Overwrites the whole row but keeps its seq, and so its place in the order. The key is rewritten
// too, as the new data may carry another "id".
void RowStore::replace(Database::Transaction& tx, std::int64_t seq, const nlohmann::json& row) {
    auto key = keyOf(row);
    tx.exec("UPDATE rest_rows SET data = ?, row_key = ? WHERE seq = ?",
            {row.dump(), key ? Value(*key) : Value(nullptr), seq});
}

void RowStore::remove(Database::Transaction& tx, std::int64_t seq) {
    tx.exec("DELETE FROM rest_rows WHERE seq = ?", {seq});
}

nlohmann::json RowStore::merge(Database::Transaction& tx, const std::string& schema, const std::string& table,
                               const nlohmann::json& row) {
    ensureTable(tx, schema, table);
    if (row.contains("id")) {
        if (auto existing = findById(tx, schema, table, row["id"])) {
            auto merged = existing->data;
            // Top-level members only: {"id":1,"a":1,"b":2} updated with {"id":1,"b":3} keeps "a"
            // and sets "b" to 3, while a nested object is replaced whole.
            merged.update(row);
            replace(tx, existing->seq, merged);
            return merged;
        }
    }
    // Also reached with a missing or null "id", so merging such a row twice stores it twice.
    insert(tx, schema, table, row);
    return row;
}

}  // namespace devbackend
