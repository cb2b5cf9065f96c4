/*
 * Builds a local-only table definition with seven fixed columns, so that only the name varies;
 * disconnectAndClear keeps its rows unless clearLocal is set.
 */
#include "PowerSync/AttachmentTable.hpp"

namespace powersync {

AttachmentTable::AttachmentTable(std::string name)
    : Table{.name = std::move(name),
            .columns = {Column::text("filename"), Column::text("local_uri"), Column::integer("timestamp"),
                        Column::integer("size"), Column::text("media_type"), Column::integer("state"),
                        Column::text("meta_data")},
            .localOnly = true} {}

}  // namespace powersync
