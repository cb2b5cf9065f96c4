#pragma once

#include <vector>

#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// The devices that have a session, each once, latest session first. A
// device's latest session is its session with the latest date (the first
// of equal dates; no date counts as the earliest); devices with equal latest
// dates keep their order in `devices`. Device ids match exactly.
std::vector<VelUserCore::Device> filteredByLatestSession(const std::vector<VelUserCore::Device>& devices,
                                                         const std::vector<VelUserCore::DeviceSession>& sessions);

}  // namespace vc
