#pragma once

#include <mutex>
#include <optional>

#include "Foundation/UUID.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// The defaults the session services share for the stored session and the
// device identifier, so every one of them reads and writes them the same way.
void writeStoredSession(const vccore::VCSession& session);
void clearStoredSession();
// Held by writeStoredSession and clearStoredSession while they write: a
// writer that must check the client's session and write in one step holds it
// across both.
std::mutex& storedSessionWrites();
// The device identifier with the sign-in retry count; created when missing
// only if asked.
std::optional<foundation::UUID> readDeviceID(bool createIfMissing);

}  // namespace vc
