#pragma once

#include <string>
#include <vector>

namespace powersync {

struct IndexedColumn {
    std::string column{};
    bool ascending = true;

    static IndexedColumn ascendingOn(std::string column) { return {std::move(column), true}; }
    static IndexedColumn descendingOn(std::string column) { return {std::move(column), false}; }

    bool operator==(const IndexedColumn&) const = default;
};

// A secondary index of a table. Created as "<table>__<name>" so index names of
// different tables never collide.
struct Index {
    std::string name{};
    std::vector<IndexedColumn> columns{};

    // An index over `columns`, each in ascending order.
    static Index ascending(std::string name, const std::vector<std::string>& columns);

    bool operator==(const Index&) const = default;
};

}  // namespace powersync
