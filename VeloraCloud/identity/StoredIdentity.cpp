/*
 * Forwards session writes and device identifier reads to the shared recorders, giving the session
 * services one common way to reach them.
 */
#include "VeloraCloud/identity/StoredIdentity.hpp"

#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

void writeStoredSession(const vccore::VCSession& session) { vccore::SessionRecorder::shared().setValue(session); }

std::optional<foundation::UUID> readDeviceID(bool createIfMissing) {
    return vccore::DeviceIDRecorder::shared().getValue(3, createIfMissing);
}

}  // namespace vc
