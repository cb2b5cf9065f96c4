#pragma once

#include <memory>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"

namespace vc {

// Waits for each database's first complete sync, one after another in list
// order; the first failure ends the wait and is thrown. Returns at once for
// an empty list.
void waitForFirstSync(const std::vector<std::shared_ptr<powersync::PowerSyncDatabase>>& databases);

}  // namespace vc
