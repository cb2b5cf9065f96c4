/*
 * Builds an index definition by turning plain column names into ascending entries, in the order
 * given.
 */
#include "PowerSync/Index.hpp"

namespace powersync {

Index Index::ascending(std::string name, const std::vector<std::string>& columns) {
    Index index{std::move(name), {}};
    for (const auto& column : columns) index.columns.push_back(IndexedColumn::ascendingOn(column));
    return index;
}

}  // namespace powersync
