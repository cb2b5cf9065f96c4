#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"

namespace vc {

// Waits for each database's first complete sync, as its connector reports it
// (PowerSyncDatabase::reportSyncCompleted), one after another in list order;
// the first failure ends the wait and is thrown, and the databases after it
// are not waited for. Returns at once for an empty list. A stop request ends
// the wait with runtime::CancellationError.
void waitForFirstSync(const std::vector<std::shared_ptr<powersync::PowerSyncDatabase>>& databases,
                      std::stop_token stop = {});

}  // namespace vc
