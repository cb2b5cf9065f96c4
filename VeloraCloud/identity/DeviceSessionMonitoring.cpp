/*
 * Gives the process-wide slot whose default factory hands out the shared device-session monitor.
 */
#include "VeloraCloud/identity/DeviceSessionMonitoring.hpp"

#include "VeloraCloud/identity/DeviceSessionMonitor.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceSessionMonitoring>>& deviceSessionMonitoring() {
    // Never deleted, so code running during static destruction can still use it.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::DeviceSessionMonitoring>>(
        [] { return vc::DeviceSessionMonitor::shared(); });
    return slot;
}

}  // namespace InjectedValues
