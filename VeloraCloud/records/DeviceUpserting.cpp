#include "VeloraCloud/records/DeviceUpserting.hpp"

#include "VeloraCloud/records/DeviceUpserter.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting() {
    static velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>> slot(
        [] { return std::shared_ptr<vc::DeviceUpserting>(vc::DeviceUpserter::make({})); });
    return slot;
}

}  // namespace InjectedValues
