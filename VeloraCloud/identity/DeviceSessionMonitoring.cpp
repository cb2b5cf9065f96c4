#include "VeloraCloud/identity/DeviceSessionMonitoring.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceSessionMonitoring>>& deviceSessionMonitoring() {
    static velinjected::Slot<std::shared_ptr<vc::DeviceSessionMonitoring>> slot;
    return slot;
}

}  // namespace InjectedValues
