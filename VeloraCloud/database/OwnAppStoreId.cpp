#include "VeloraCloud/database/OwnAppStoreId.hpp"

namespace InjectedValues {

velinjected::Slot<std::function<std::optional<std::int64_t>()>>& ownAppStoreId() {
    static auto& slot = *new velinjected::Slot<std::function<std::optional<std::int64_t>()>>();
    return slot;
}

}  // namespace InjectedValues
