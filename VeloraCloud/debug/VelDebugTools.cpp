/*
 * Resolves an on/off setting in two steps, a configured value first and the stored default second.
 * Writing touches only the stored one, so setIsEnabled(false) has no visible effect while the
 * configuration says yes.
 */
#include "VeloraCloud/debug/VelDebugTools.hpp"

#include "Foundation/UserDefaults.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vc {

bool VelDebugTools::isEnabled() {
    if (auto configured = vccore::Constants::debugToolsEnabled()) {
        return *configured;
    }
    const auto stored = foundation::UserDefaults::standard().object(isEnabledKey);
    return stored && stored->is_boolean() ? stored->get<bool>() : true;
}

void VelDebugTools::setIsEnabled(bool enabled) { foundation::UserDefaults::standard().set(enabled, isEnabledKey); }

}  // namespace vc
