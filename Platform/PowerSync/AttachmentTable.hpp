#pragma once

#include <string>

#include "PowerSync/Table.hpp"

namespace powersync {

// The local bookkeeping table of the files behind one file key of a record
// type: one row per file, keyed by the file's id, with its name, where its
// local copy lives, when its state last changed, its size, media type, its
// transfer state and free-form metadata. It is local-only: the files' state
// belongs to this device.
//
// Columns: "filename" text, "local_uri" text, "timestamp" integer,
// "size" integer, "media_type" text, "state" integer, "meta_data" text.
//
// It adds no members, so it can be stored wherever a Table is.
struct AttachmentTable : Table {
    explicit AttachmentTable(std::string name);
};

}  // namespace powersync
