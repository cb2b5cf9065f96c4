#include "VeloraCloud/common/ModuleLogger.hpp"

namespace vc {

void reportModuleLoggerError(const std::exception_ptr& error) {
    if (auto report = InjectedValues::moduleErrorReporter().get()) {
        report(error);
    }
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::function<void(const std::exception_ptr&)>>& moduleErrorReporter() {
    static auto& slot = *new velinjected::Slot<std::function<void(const std::exception_ptr&)>>();
    return slot;
}

velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>& logger() {
    // The slot is allocated and never destroyed, so code running during static destruction can
    // still log.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>([] {
        return std::make_shared<vccommon::VeloraLogger>("VeloraCloud", vc::reportModuleLoggerError);
    });
    return slot;
}

}  // namespace InjectedValues
