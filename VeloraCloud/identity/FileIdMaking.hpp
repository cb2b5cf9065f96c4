#pragma once

#include <string>

#include "VeloraCloudCoreAPI/FileId.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// A reference to the user-core file with the identifier `rawFileId`; every
// other field of the file is empty.
vccoreapi::FileId<VelUserCore::File> makeFileId(const std::string& rawFileId);

}  // namespace vc
