/*
 * Clears the shared recorders, the session before the device identifier; storing none is how
 * SessionRecorder removes its value.
 */
#include "VeloraCloudCore/VeloraCloudCoreDebug.hpp"

#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vccore {

void VeloraCloudCoreDebug::clearCloudData() {
    SessionRecorder::shared().setValue(std::nullopt);
    DeviceIDRecorder::shared().debug_clear();
}

void VeloraCloudCoreDebug::clearSupabaseKeychain() {}

}  // namespace vccore
