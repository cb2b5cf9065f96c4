/*
 * Walks a schema table by table and throws SchemaError at the first broken rule, so one call
 * reports one problem. Names enter sets in folded form and a refused insertion reveals a
 * duplicate, while messages keep the declared spelling. Column and index names are collected
 * afresh for each table; table names are collected across the whole schema.
 */
#include "PowerSync/Schema.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "PowerSync/SchemaError.hpp"

namespace powersync {
namespace {

// SQLite compares identifiers without regard to ASCII case.
std::string folded(std::string text) {
    // Only A to Z move, by 32: 'I' (73) becomes 'i' (105). The bytes of UTF-8 characters beyond
    // ASCII stay as they are, whatever the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

void validateTable(const Table& table) {
    const std::string& name = table.viewName();
    if (name.empty()) throw SchemaError("a table has an empty name");
    // Holds "id" from the start so that an index may name the primary key, which no column may
    // declare.
    std::set<std::string> columns{"id"};
    for (const auto& column : table.columns) {
        if (column.name.empty()) throw SchemaError("table " + name + " has a column with an empty name");
        // Comes before the insertion, which would report "ID" as declared twice.
        if (folded(column.name) == "id") {
            throw SchemaError("table " + name + " declares \"id\", which every table has as its primary key");
        }
        if (!columns.insert(folded(column.name)).second) {
            throw SchemaError("table " + name + " declares column " + column.name + " twice");
        }
    }
    std::set<std::string> indexes;
    for (const auto& index : table.indexes) {
        if (index.name.empty()) throw SchemaError("table " + name + " has an index with an empty name");
        if (!indexes.insert(folded(index.name)).second) {
            throw SchemaError("table " + name + " declares index " + index.name + " twice");
        }
        if (index.columns.empty()) throw SchemaError("index " + index.name + " of table " + name + " has no columns");
        for (const auto& indexed : index.columns) {
            if (!columns.contains(folded(indexed.column))) {
                throw SchemaError("index " + index.name + " of table " + name + " names unknown column " +
                                  indexed.column);
            }
        }
    }
}

}  // namespace

void Schema::validate() const {
    std::set<std::string> names;
    for (const auto& table : tables) {
        validateTable(table);
        if (!names.insert(folded(table.viewName())).second) {
            throw SchemaError("table " + table.viewName() + " is defined twice");
        }
    }
}

}  // namespace powersync
