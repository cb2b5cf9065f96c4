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
// compiled-in default since 3.32); bulk writes are split to stay within it.
inline constexpr std::size_t maxHostParameters = 32766;

// "\"" + name + "\"", with every double quote inside the name doubled.
std::string quotedIdentifier(std::string_view name);

// "DELETE FROM \"t\"\n WHERE \"id\" = ?;"
SqlStatement deleteStatement(std::string_view table, const std::string& id);
// "DELETE FROM \"t\" WHERE \"id\" IN (?, ?);", one statement per
// maxHostParameters identifiers; none for an empty list.
std::vector<SqlStatement> deleteStatements(std::string_view table, const std::vector<std::string>& ids);

// "INSERT INTO \"t\" (\"a\", \"id\")\nVALUES (?, ?)"
SqlStatement insertStatement(std::string_view table, ColumnDictionary columns);
// Records to insert together: the union of their columns in ascending order,
// and record by record each column's value, NULL where a record lacks it.
struct BulkRows {
    std::vector<std::string> columns;
    powersync::Parameters values;  // recordCount × columns.size()
    std::size_t recordCount = 0;
};

// One multi-row insert of every record, split into as many statements as the
// parameter limit needs, each holding whole records in list order. None for
// no records.
std::vector<SqlStatement> bulkInsertStatements(std::string_view table, BulkRows rows);

// "UPDATE \"t\"\n   SET \"a\" = ?\n WHERE \"id\" = ?;" with the set columns'
// values, then the identifier; "-- no-op update (no non-nil fields)" without
// parameters when the record holds nothing but its identifier.
SqlStatement updateStatement(std::string_view table, ColumnDictionary columns);

// Whether a row with this identifier exists: yields one row or none.
SqlStatement idLookupStatement(std::string_view table, const std::string& id);

}  // namespace vc::detail
