#pragma once

#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vccoreapi {

// A reference to one stored file, typed by the record type that describes
// the file, and where the file's bytes are to be found.
template <vccommon::FileRepresenting F>
struct FileId {
    enum class Location {
        remote,  // with the backend's storage
        local,   // already on this device
    };

    F file;
    Location location = Location::remote;

    friend bool operator==(const FileId&, const FileId&) = default;
};

}  // namespace vccoreapi
