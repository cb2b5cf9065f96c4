#pragma once

#include <string>

namespace powersync {

// The storage kinds a column can declare. SQLite stores whatever it is given,
// but the declared kind decides the column's affinity and what readers expect.
enum class ColumnType { text, integer, real };

// "TEXT", "INTEGER" or "REAL": the type written into CREATE TABLE.
const char* sqlTypeName(ColumnType type);

// One typed column of a table definition. The "id" column is never declared:
// every table has it as its primary key.
struct Column {
    std::string name{};
    ColumnType type = ColumnType::text;

    static Column text(std::string name) { return {std::move(name), ColumnType::text}; }
    static Column integer(std::string name) { return {std::move(name), ColumnType::integer}; }
    static Column real(std::string name) { return {std::move(name), ColumnType::real}; }

    bool operator==(const Column&) const = default;
};

}  // namespace powersync
