/*
 * Finds a stored field by scanning the descriptors in order; the result points into them and is
 * not a copy.
 */
#include "VeloraCloudCommon/RecordType.hpp"

namespace vccommon {

const FieldDescriptor* RecordType::field(std::string_view column) const {
    for (const FieldDescriptor& descriptor : fields) {
        if (descriptor.column == column) {
            return &descriptor;
        }
    }
    return nullptr;
}

}  // namespace vccommon
