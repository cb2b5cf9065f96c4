/*
 * Passes one stop token to each wait in turn, so a single request also covers later waits.
 */
#include "VeloraCloud/database/FirstSync.hpp"

namespace vc {

void waitForFirstSync(const std::vector<std::shared_ptr<powersync::PowerSyncDatabase>>& databases,
                      std::stop_token stop) {
    for (const auto& database : databases) {
        database->waitForFirstSync(stop);
    }
}

}  // namespace vc
