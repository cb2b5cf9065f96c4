#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "PowerSync/SqlValue.hpp"
#include "VeloraCloud/database/RowCodec.hpp"

// The statements with which the row sets write one record type's table. The
// table and every column sit inside double quotes (a quote in a name is
// doubled), values always go as "?" parameters, and columns stand in
// ascending order of their names. Each builder throws the "SQLBuilder" error
// with code 1 when a record's columns lack "id", before anything runs.
namespace vc::detail {

struct SqlStatement {
    std::string sql;
    powersync::Parameters parameters;
};

// SQLite refuses a statement with more host parameters than this (its
// compiled-in default since 3.32).
inline constexpr std::size_t maxHostParameters = 32766;

// Bulk writes run in statements of this many parameters at most, whole
// records each. Every full statement of a write has the same text, so one
// prepared statement serves them all and the statement cache never fills
// with huge statements of slightly different sizes.
inline constexpr std::size_t bulkStatementParameters = 999;

// How a bulk write of `count` items of `width` parameters each is split:
// `fullRuns` statements of `perStatement` items, then one of `rest` items
// when `rest` is not 0. A write that fits one statement is that statement alone.
struct BulkSplit {
    std::size_t perStatement = 0;
    std::size_t fullRuns = 0;
    std::size_t rest = 0;
};
BulkSplit bulkSplit(std::size_t count, std::size_t width);

// "\"" + name + "\"", with every double quote inside the name doubled.
std::string quotedIdentifier(std::string_view name);

// "DELETE FROM \"t\"\n WHERE \"id\" = ?;"
SqlStatement deleteStatement(std::string_view table, const std::string& id);
// "DELETE FROM \"t\" WHERE \"id\" IN (?, ?);" with `count` placeholders.
std::string manyDeleteText(std::string_view table, std::size_t count);

// "INSERT INTO \"t\" (\"a\", \"id\")\nVALUES (?, ?)"
SqlStatement insertStatement(std::string_view table, ColumnDictionary columns);
// "INSERT INTO \"t\" (\"a\", \"id\")\nVALUES (?, ?), (?, ?)": one row
// placeholder per record. Throws the builder error naming a bulk insert when
// `columns` lacks "id".
std::string bulkInsertText(std::string_view table, const std::vector<std::string>& columns, std::size_t records);

// "UPDATE \"t\"\n   SET \"a\" = ?\n WHERE \"id\" = ?;" with the set columns'
// values, then the identifier; "-- no-op update (no non-nil fields)" without
// parameters when the record holds nothing but its identifier.
SqlStatement updateStatement(std::string_view table, ColumnDictionary columns);

// Whether a row with this identifier exists: yields one row or none.
SqlStatement idLookupStatement(std::string_view table, const std::string& id);

}  // namespace vc::detail
