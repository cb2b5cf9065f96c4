#pragma once

#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vccoreapi {

// A reference to one stored file, typed by the record type that describes
// the file.
template <vccommon::FileRepresenting F>
struct FileId {
    F file;

    friend bool operator==(const FileId&, const FileId&) = default;
};

}  // namespace vccoreapi
