/*
 * Builds the SQL text for inserts, updates, deletes and id lookups, and for single records the
 * parameters that go with it. Names are written into the text through quotedIdentifier, while
 * values stay out of it as "?" placeholders, so the order of the parameters must follow the order
 * of the columns. For bulk writes only the text is made here: bulkSplit says how many items go
 * into each statement, and the caller binds the values.
 */
#include "VeloraCloud/database/RowSetStatements.hpp"

#include <algorithm>
#include <utility>

#include "VeloraCloud/database/SQLBuilderError.hpp"

namespace vc::detail {

namespace {

// Three characters per placeholder are enough room: a count of 3 gives "?, ?, ?", 7 characters of
// the 9 reserved.
std::string joinedPlaceholders(std::size_t count) {
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0) ? "?" : ", ?";
    }
    return text;
}

std::string quotedColumnList(const std::vector<std::string>& columns) {
    std::string text;
    for (const std::string& column : columns) {
        if (!text.empty()) {
            text += ", ";
        }
        text += quotedIdentifier(column);
    }
    return text;
}

// Checks only that the key is there, not what value it holds.
void requireId(const ColumnDictionary& columns, std::string_view message, std::string_view table) {
    if (!columns.contains("id")) {
        throw sqlBuilderError(std::string(message) + std::string(table) + ".");
    }
}

}  // namespace

std::string quotedIdentifier(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '"';
    for (char c : name) {
        if (c == '"') {
            text += '"';
        }
        text += c;
    }
    text += '"';
    return text;
}

SqlStatement deleteStatement(std::string_view table, const std::string& id) {
    return {"DELETE FROM " + quotedIdentifier(table) + "\n WHERE \"id\" = ?;", {id}};
}

// With 250 items of 10 parameters, 999 / 10 gives 99 items per statement, so 2 full runs and a
// rest of 52. A width of 0 counts as 1, and a width above 999 still puts one whole item in each
// statement.
BulkSplit bulkSplit(std::size_t count, std::size_t width) {
    BulkSplit split;
    split.perStatement = std::max<std::size_t>(1, bulkStatementParameters / std::max<std::size_t>(1, width));
    if (count <= split.perStatement) {
        // Shrinks to the real count, so the single statement has no unused placeholders; a count
        // of 0 leaves all three numbers at 0.
        split.perStatement = count;
        split.fullRuns = count == 0 ? 0 : 1;
        return split;
    }
    split.fullRuns = count / split.perStatement;
    split.rest = count % split.perStatement;
    return split;
}

std::string manyDeleteText(std::string_view table, std::size_t count) {
    return "DELETE FROM " + quotedIdentifier(table) + " WHERE \"id\" IN (" + joinedPlaceholders(count) + ");";
}

SqlStatement insertStatement(std::string_view table, ColumnDictionary columns) {
    requireId(columns, "Missing primary key 'id' for upsert into ", table);
    std::vector<std::string> names;
    SqlStatement statement;
    names.reserve(columns.size());
    statement.parameters.reserve(columns.size());
    // One pass over the sorted map fills both lists, which keeps each value at the position of its
    // column.
    for (auto& [name, value] : columns) {
        names.push_back(name);
        statement.parameters.push_back(std::move(value));
    }
    statement.sql = "INSERT INTO " + quotedIdentifier(table) + " (" + quotedColumnList(names) + ")\nVALUES (" +
                    joinedPlaceholders(names.size()) + ")";
    return statement;
}

// Values must be bound record by record, each in the order of `columns`, and `records` must be at
// least 1 for the text to be a full statement.
std::string bulkInsertText(std::string_view table, const std::vector<std::string>& columns, std::size_t records) {
    if (std::find(columns.begin(), columns.end(), "id") == columns.end()) {
        throw sqlBuilderError("Missing primary key 'id' for bulk insert into " + std::string(table) + ".");
    }
    const std::string rowPlaceholder = "(" + joinedPlaceholders(columns.size()) + ")";
    std::string sql = "INSERT INTO " + quotedIdentifier(table) + " (" + quotedColumnList(columns) + ")\nVALUES ";
    sql.reserve(sql.size() + records * (rowPlaceholder.size() + 2));
    for (std::size_t row = 0; row < records; ++row) {
        if (row != 0) {
            sql += ", ";
        }
        sql += rowPlaceholder;
    }
    return sql;
}

SqlStatement updateStatement(std::string_view table, ColumnDictionary columns) {
    requireId(columns, "Missing primary key 'id' for update into ", table);
    // Taken out of the map so that "id" is not among the assignments; its value is bound last, for
    // the WHERE clause.
    auto idEntry = columns.extract("id");
    if (columns.empty()) {
        return {"-- no-op update (no non-nil fields)", {}};
    }
    SqlStatement statement;
    std::string assignments;
    statement.parameters.reserve(columns.size() + 1);
    for (auto& [name, value] : columns) {
        if (!assignments.empty()) {
            assignments += ", ";
        }
        assignments += quotedIdentifier(name) + " = ?";
        statement.parameters.push_back(std::move(value));
    }
    statement.parameters.push_back(std::move(idEntry.mapped()));
    statement.sql = "UPDATE " + quotedIdentifier(table) + "\n   SET " + assignments + "\n WHERE \"id\" = ?;";
    return statement;
}

SqlStatement idLookupStatement(std::string_view table, const std::string& id) {
    return {"SELECT 1 FROM " + quotedIdentifier(table) + " WHERE \"id\" = ? LIMIT 1", {id}};
}

}  // namespace vc::detail
