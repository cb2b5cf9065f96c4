#include "VeloraCloud/identity/ClaimsMonitorSlot.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccoreapi::ClaimsMonitoring>>& claimsMonitor() {
    static velinjected::Slot<std::shared_ptr<vccoreapi::ClaimsMonitoring>> slot;
    return slot;
}

}  // namespace InjectedValues
