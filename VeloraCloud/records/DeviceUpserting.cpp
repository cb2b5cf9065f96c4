#include "VeloraCloud/records/DeviceUpserting.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting() {
    static velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>> slot;
    return slot;
}

}  // namespace InjectedValues
