#pragma once

#include <exception>
#include <memory>

#include "VelInjected/Slot.hpp"
#include "VeloraCloudCommon/VeloraLogger.hpp"

namespace vc {

// The module logger's error callback: reaches the shared facade (building it on
// first touch) and hands the error to the host's error callback, if any. An
// error logged while the facade is still being built is dropped, since no host
// callback can be set yet, and waiting could deadlock the builder.
void reportModuleLoggerError(const std::exception_ptr& error);

}  // namespace vc

namespace InjectedValues {

// The framework's own logger, context "VeloraCloud"; not exported to hosts.
// Its default is built once, on first use.
velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>& logger();

}  // namespace InjectedValues
