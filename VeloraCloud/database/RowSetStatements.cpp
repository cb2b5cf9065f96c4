#include "VeloraCloud/database/RowSetStatements.hpp"

#include <algorithm>
#include <utility>

#include "VeloraCloud/database/SQLBuilderError.hpp"

namespace vc::detail {

namespace {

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

void requireId(const ColumnDictionary& columns, std::string_view message, std::string_view table) {
    if (!columns.contains("id")) {
        throw sqlBuilderError(std::string(message) + std::string(table) + ".");
    }
}

SqlStatement manyDelete(const std::string& quotedTable, std::vector<std::string>::const_iterator first,
                        std::vector<std::string>::const_iterator last) {
    const auto count = static_cast<std::size_t>(last - first);
    SqlStatement statement;
    statement.sql = "DELETE FROM " + quotedTable + " WHERE \"id\" IN (" + joinedPlaceholders(count) + ");";
    statement.parameters.assign(first, last);
    return statement;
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

std::vector<SqlStatement> deleteStatements(std::string_view table, const std::vector<std::string>& ids) {
    std::vector<SqlStatement> statements;
    const std::string quotedTable = quotedIdentifier(table);
    for (auto first = ids.begin(); first != ids.end();) {
        const auto take = std::min<std::size_t>(maxHostParameters, static_cast<std::size_t>(ids.end() - first));
        statements.push_back(manyDelete(quotedTable, first, first + static_cast<std::ptrdiff_t>(take)));
        first += static_cast<std::ptrdiff_t>(take);
    }
    return statements;
}

SqlStatement insertStatement(std::string_view table, ColumnDictionary columns) {
    requireId(columns, "Missing primary key 'id' for upsert into ", table);
    std::vector<std::string> names;
    SqlStatement statement;
    names.reserve(columns.size());
    statement.parameters.reserve(columns.size());
    for (auto& [name, value] : columns) {
        names.push_back(name);
        statement.parameters.push_back(std::move(value));
    }
    statement.sql = "INSERT INTO " + quotedIdentifier(table) + " (" + quotedColumnList(names) + ")\nVALUES (" +
                    joinedPlaceholders(names.size()) + ")";
    return statement;
}

std::vector<SqlStatement> bulkInsertStatements(std::string_view table, BulkRows rows) {
    std::vector<SqlStatement> statements;
    if (rows.recordCount == 0) {
        return statements;
    }
    if (std::find(rows.columns.begin(), rows.columns.end(), "id") == rows.columns.end()) {
        throw sqlBuilderError("Missing primary key 'id' for bulk insert into " + std::string(table) + ".");
    }
    const std::size_t width = rows.columns.size();
    const std::string head =
        "INSERT INTO " + quotedIdentifier(table) + " (" + quotedColumnList(rows.columns) + ")\nVALUES ";
    const std::string rowPlaceholder = "(" + joinedPlaceholders(width) + ")";
    const std::size_t rowsPerStatement = std::max<std::size_t>(1, maxHostParameters / width);

    for (std::size_t first = 0; first < rows.recordCount; first += rowsPerStatement) {
        const std::size_t last = std::min(rows.recordCount, first + rowsPerStatement);
        SqlStatement statement;
        statement.sql.reserve(head.size() + (last - first) * (rowPlaceholder.size() + 2));
        statement.sql = head;
        for (std::size_t row = first; row < last; ++row) {
            if (row != first) {
                statement.sql += ", ";
            }
            statement.sql += rowPlaceholder;
        }
        statement.parameters.assign(std::make_move_iterator(rows.values.begin() + static_cast<std::ptrdiff_t>(first * width)),
                                    std::make_move_iterator(rows.values.begin() + static_cast<std::ptrdiff_t>(last * width)));
        statements.push_back(std::move(statement));
    }
    return statements;
}

SqlStatement updateStatement(std::string_view table, ColumnDictionary columns) {
    requireId(columns, "Missing primary key 'id' for update into ", table);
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
