/*
 * Reads and writes the stored session and device identifier through shared recorders, with session
 * writes serialized by one mutex.
 */
#include "VeloraCloud/identity/StoredIdentity.hpp"

#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

void writeStoredSession(const vccore::VCSession& session) {
    // Not recursive: a caller already holding this mutex must write through the recorder directly,
    // or it deadlocks here.
    std::lock_guard lock(storedSessionWrites());
    vccore::SessionRecorder::shared().setValue(session);
}

void clearStoredSession() {
    std::lock_guard lock(storedSessionWrites());
    vccore::SessionRecorder::shared().setValue(std::nullopt);
}

std::mutex& storedSessionWrites() {
    // Never deleted, so writes during process exit still find a live mutex.
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::optional<foundation::UUID> readDeviceID(bool createIfMissing) {
    return vccore::DeviceIDRecorder::shared().getValue(3, createIfMissing);
}

}  // namespace vc
