#pragma once

#include <vector>

#include "PowerSync/Table.hpp"

namespace powersync {

// The tables a database is opened with.
struct Schema {
    std::vector<Table> tables{};

    // Throws SchemaError for a definition that cannot be created: an empty or
    // duplicate table name (compared without regard to ASCII case, as SQLite
    // does), an empty, duplicate or "id" column, or an index naming a column
    // the table lacks.
    void validate() const;

    bool operator==(const Schema&) const = default;
};

}  // namespace powersync
