/*
 * Creates the slot on first use and never destroys it, so it stays usable while static objects are
 * torn down at exit.
 */
#include "VeloraCloud/identity/ClaimsMonitorSlot.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccoreapi::ClaimsMonitoring>>& claimsMonitor() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccoreapi::ClaimsMonitoring>>();
    return slot;
}

}  // namespace InjectedValues
