#include "VeloraCloud/database/FirstSync.hpp"

namespace vc {

void waitForFirstSync(const std::vector<std::shared_ptr<powersync::PowerSyncDatabase>>& databases) {
    for (const auto& database : databases) {
        database->waitForFirstSync();
    }
}

}  // namespace vc
