#pragma once

#include <utility>

namespace vccoreapi {

// A reference to a file record, and where the file's bytes are to be found.
template <typename FileRecord>
struct FileId {
    enum class Location {
        remote,  // with the backend's storage
        local,   // already on this device
    };

    FileRecord file;
    Location location = Location::remote;
};

}  // namespace vccoreapi
