#include "VeloraCloud/database/StorableTypeDescriptor.hpp"

#include <mutex>
#include <unordered_map>

namespace vc {

namespace {

struct DescriptorTable {
    std::mutex mutex;
    std::unordered_map<const vccommon::RecordType*, const StorableTypeDescriptor*> byType;
};

// Never destroyed: a browser screen may still look a type up as the process exits.
DescriptorTable& descriptorTable() {
    static auto& table = *new DescriptorTable();
    return table;
}

}  // namespace

namespace detail {

void registerStorableTypeDescriptor(const StorableTypeDescriptor& descriptor) {
    auto& table = descriptorTable();
    std::lock_guard lock(table.mutex);
    table.byType.emplace(&descriptor.recordType, &descriptor);
}

}  // namespace detail

const StorableTypeDescriptor* storableTypeDescriptor(const vccommon::RecordType& type) {
    auto& table = descriptorTable();
    std::lock_guard lock(table.mutex);
    auto it = table.byType.find(&type);
    return it == table.byType.end() ? nullptr : it->second;
}

}  // namespace vc
