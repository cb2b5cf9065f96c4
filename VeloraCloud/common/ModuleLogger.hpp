#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "VelInjected/Slot.hpp"
#include "VeloraCloudCommon/VeloraLogger.hpp"

namespace vc {

// The module logger's error callback: hands the error to the reporter of the
// `moduleErrorReporter` slot, if any.
void reportModuleLoggerError(const std::exception_ptr& error);

}  // namespace vc

namespace InjectedValues {

// Where the module logger's errors go: empty until the facade is built and
// sets its own error reporting (which reaches the host's error callback), so an
// error logged before that is dropped, as no host callback can exist yet. Read
// at each error.
velinjected::Slot<std::function<void(const std::exception_ptr&)>>& moduleErrorReporter();

// The framework's own logger, context "VeloraCloud"; not exported to hosts.
// Its default is built once, on first use.
velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>& logger();

}  // namespace InjectedValues
