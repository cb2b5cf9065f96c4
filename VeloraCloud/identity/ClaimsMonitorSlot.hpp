#pragma once

#include <memory>

#include "VelInjected/Slot.hpp"
#include "VeloraCloudCoreAPI/ClaimsMonitoring.hpp"

namespace InjectedValues {

// The host's claims monitor; empty until the host stores one.
velinjected::Slot<std::shared_ptr<vccoreapi::ClaimsMonitoring>>& claimsMonitor();

}  // namespace InjectedValues
