#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PowerSync/Column.hpp"
#include "PowerSync/Index.hpp"

namespace powersync {

// The definition of one table: opening a database creates it as a real table
// named viewName(), with "id TEXT PRIMARY KEY NOT NULL" followed by `columns`.
//
// `localOnly` marks rows that stay on the device: clearing the database keeps
// them unless asked to clear local data too. `insertOnly`, `trackMetadata`,
// `trackPreviousValues` and `ignoreEmptyUpdates` describe how changes would be
// queued for upload to the sync service; no upload queue exists in this
// client, so they are part of the definition (and of its equality) only.
struct Table {
    std::string name{};
    std::vector<Column> columns{};
    std::vector<Index> indexes{};
    bool localOnly = false;
    bool insertOnly = false;
    std::optional<std::string> viewNameOverride{};
    bool trackMetadata = false;
    bool trackPreviousValues = false;
    bool ignoreEmptyUpdates = false;

    // The name SQL uses for the table: the override when set, else `name`.
    const std::string& viewName() const { return viewNameOverride ? *viewNameOverride : name; }

    bool operator==(const Table&) const = default;
};

}  // namespace powersync
