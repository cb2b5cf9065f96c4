/*
 * Wraps a raw identifier in a file reference without checking it, even when empty.
 */
#include "VeloraCloud/identity/FileIdMaking.hpp"

namespace vc {

vccoreapi::FileId<VelUserCore::File> makeFileId(const std::string& rawFileId) {
    vccoreapi::FileId<VelUserCore::File> reference;
    reference.file.id = rawFileId;
    return reference;
}

}  // namespace vc
