/*
 * Creates the framework's logger slot and passes errors logged through it on to the facade, if
 * there is one to take them.
 */
#include "VeloraCloud/common/ModuleLogger.hpp"

#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace vc {

void reportModuleLoggerError(const std::exception_ptr& error) {
    if (VeloraCloud* facade = VeloraCloud::sharedUnlessBeingBuilt()) {
        facade->recordError(error);
    }
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>& logger() {
    // The slot is allocated and never destroyed, so code running during static destruction can
    // still log.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccommon::VeloraLogger>>([] {
        return std::make_shared<vccommon::VeloraLogger>("VeloraCloud", vc::reportModuleLoggerError);
    });
    return slot;
}

}  // namespace InjectedValues
