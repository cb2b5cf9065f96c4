/*
 * Stores the JSON rows of many logical tables in two SQL tables: a register of table names, and
 * one table that holds each row as JSON text beside a key derived from its "id". Writes compute
 * that key with keyOf, check that no other row holds it, then store text and key together. Reads
 * filter by key or owner in SQL and parse the text back into JSON. Nothing is kept in memory
 * between calls, and createSchema has to run before the other database calls can work.
 */
#include "tools/devbackend/RowStore.hpp"

#include "tools/devbackend/HttpSupport.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace devbackend {

namespace {

// Columns are read by position, so a query whose rows come here must select seq first and data
// second.
StoredRow storedRow(const Row& row) { return {integer(row[0]), nlohmann::json::parse(text(row[1]))}; }

[[noreturn]] void duplicateKey(const std::string& table) {
    throw HttpFailure{409, "23505", "duplicate key value violates unique constraint \"" + table + "_pkey\""};
}

// Checking first lets a clash surface as the 409 above instead of as a database error from the
// unique index. The row numbered seq is exempt, so replacing a row under its own key does not
// clash with itself.
void requireFreeKey(Database::Transaction& tx, const std::string& schema, const std::string& table,
                    const std::optional<std::string>& key, std::int64_t seq) {
    if (!key) return;
    if (tx.queryOne("SELECT 1 FROM rest_rows WHERE schema_name = ? AND table_name = ? AND row_key = ? AND seq != ?",
                    {schema, table, *key, seq})) {
        duplicateKey(table);
    }
}

}  // namespace

void RowStore::createSchema(Database::Transaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS rest_tables(schema_name TEXT NOT NULL, table_name TEXT NOT NULL,"
            " PRIMARY KEY(schema_name, table_name))");
    // AUTOINCREMENT never hands out the seq of a deleted row again, so ascending seq stays
    // insertion order.
    tx.exec("CREATE TABLE IF NOT EXISTS rest_rows(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " schema_name TEXT NOT NULL, table_name TEXT NOT NULL, row_key TEXT, data TEXT NOT NULL)");
    // Rows with a NULL key stay out of this index, so a table can hold several rows without an
    // "id".
    tx.exec("CREATE UNIQUE INDEX IF NOT EXISTS rest_rows_key ON rest_rows(schema_name, table_name, row_key)"
            " WHERE row_key IS NOT NULL");
    tx.exec("CREATE INDEX IF NOT EXISTS rest_rows_table ON rest_rows(schema_name, table_name, seq)");
    // User-owned tables are read through their owner on every request.
    tx.exec("CREATE INDEX IF NOT EXISTS rest_rows_user ON rest_rows(schema_name, table_name,"
            " json_extract(data, '$.user_id'))");
}

// Looks in the register rather than at the rows, so a table that has been emptied still exists.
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
    // No foreign key ties rows to the register. Rows left here would reappear once a table of the
    // same name was registered again.
    tx.exec("DELETE FROM rest_rows WHERE schema_name = ? AND table_name = ?", {schema, table});
    tx.exec("DELETE FROM rest_tables WHERE schema_name = ? AND table_name = ?", {schema, table});
}

std::optional<std::string> RowStore::keyOf(const nlohmann::json& row) {
    auto id = row.find("id");
    if (id == row.end() || id->is_null()) return std::nullopt;
    if (id->is_string()) return id->get<std::string>();
    if (id->is_number_float()) {
        auto value = id->get<double>();
        // 2^63 is exact as a double; every integral value below it fits.
        if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
            // The range test has to precede this cast, because converting an out-of-range double
            // is undefined. 7.0 becomes "7" and -0.0 becomes "0", while 7.5 fails the trunc test
            // and falls through to dump().
            return std::to_string(static_cast<std::int64_t>(value));
        }
    }
    return id->dump();
}

std::vector<StoredRow> RowStore::rows(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    return select(tx, schema, table, {});
}

// Placeholders and params grow in step: schema, table, keys, then owner. When both keys and an
// owner are given, a row must satisfy both.
std::vector<StoredRow> RowStore::select(Database::Transaction& tx, const std::string& schema, const std::string& table,
                                        const RowSelection& selection) {
    std::string sql = "SELECT seq, data FROM rest_rows WHERE schema_name = ? AND table_name = ?";
    std::vector<Value> params = {schema, table};
    if (selection.keys) {
        // An unset list means no key filter, but a set and empty one matches nothing.
        if (selection.keys->empty()) return {};
        sql += " AND row_key IN (";
        for (std::size_t i = 0; i < selection.keys->size(); ++i) {
            sql += i ? ", ?" : "?";
            params.emplace_back((*selection.keys)[i]);
        }
        sql += ")";
    }
    if (selection.ownerColumn) {
        // SQLite uses the owner index only for the expression spelt as in
        // the index. A text owner in "id" is its own key.
        if (*selection.ownerColumn == "user_id") sql += " AND json_extract(data, '$.user_id') = ?";
        else if (*selection.ownerColumn == "id") sql += " AND row_key = ?";
        else throw std::invalid_argument("rows are owned through \"user_id\" or \"id\", not " + *selection.ownerColumn);
        params.emplace_back(selection.owner);
    }
    // Asked to order by seq, SQLite walks the table's seq index even where a
    // key or owner index finds the few rows at once; a narrowed selection is
    // put in order here instead.
    bool narrowed = selection.keys || selection.ownerColumn;
    if (!narrowed) sql += " ORDER BY seq";
    std::vector<StoredRow> out;
    for (auto& row : tx.query(sql, params)) out.push_back(storedRow(row));
    if (narrowed) {
        // seq is unique, so there are no ties for the unstable sort to reorder.
        std::sort(out.begin(), out.end(), [](const StoredRow& a, const StoredRow& b) { return a.seq < b.seq; });
    }
    return out;
}

std::optional<StoredRow> RowStore::findById(Database::Transaction& tx, const std::string& schema,
                                            const std::string& table, const nlohmann::json& id) {
    // Wrapping the id lets keyOf normalise it as it does for stored rows: a lookup for 7.0 finds
    // the row stored with 7. A null id has no key and finds nothing.
    nlohmann::json probe = {{"id", id}};
    auto key = keyOf(probe);
    if (!key) return std::nullopt;
    auto row = tx.queryOne("SELECT seq, data FROM rest_rows WHERE schema_name = ? AND table_name = ? AND row_key = ?",
                           {schema, table, *key});
    if (!row) return std::nullopt;
    return storedRow(*row);
}

void RowStore::insert(Database::Transaction& tx, const std::string& schema, const std::string& table,
                      const nlohmann::json& row) {
    auto key = keyOf(row);
    // Generated seq values start at 1, so -1 exempts no row from the check.
    requireFreeKey(tx, schema, table, key, -1);
    tx.exec("INSERT INTO rest_rows(schema_name, table_name, row_key, data) VALUES (?, ?, ?, ?)",
            {schema, table, key ? Value(*key) : Value(nullptr), row.dump()});
}

// Recomputes the key because the new data may carry another "id"; seq is untouched, so the row
// keeps its place in the order. The update itself goes by seq alone, so schema and table must be
// the ones that row belongs to.
void RowStore::replace(Database::Transaction& tx, const std::string& schema, const std::string& table,
                       std::int64_t seq, const nlohmann::json& row) {
    auto key = keyOf(row);
    requireFreeKey(tx, schema, table, key, seq);
    tx.exec("UPDATE rest_rows SET data = ?, row_key = ? WHERE seq = ?",
            {row.dump(), key ? Value(*key) : Value(nullptr), seq});
}

// seq numbers run across all tables, so one identifies a row without its schema or table.
void RowStore::remove(Database::Transaction& tx, std::int64_t seq) {
    tx.exec("DELETE FROM rest_rows WHERE seq = ?", {seq});
}

nlohmann::json RowStore::merge(Database::Transaction& tx, const std::string& schema, const std::string& table,
                               const nlohmann::json& row) {
    ensureTable(tx, schema, table);
    // On a const json, operator[] with a missing member is undefined, so this test must come
    // first.
    if (row.contains("id")) {
        if (auto existing = findById(tx, schema, table, row["id"])) {
            auto merged = existing->data;
            // Only top-level members merge: {"id":7,"a":{"x":1}} updated with {"id":7,"a":{"y":2}}
            // ends with "a" as {"y":2}. A null member is stored as null and does not delete the
            // old one.
            merged.update(row);
            replace(tx, schema, table, existing->seq, merged);
            return merged;
        }
    }
    insert(tx, schema, table, row);
    return row;
}

}  // namespace devbackend
