#include <vector>

#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/records/DeviceUpserter.hpp"

namespace vc {

void installDefaultDeviceUpserter() {
    // The slot builds its default under its own lock, one at a time.
    setDefaultDeviceUpsertingMaker([]() -> std::shared_ptr<DeviceUpserting> {
        static auto* built = new std::vector<std::shared_ptr<DeviceUpserter>>();
        built->push_back(DeviceUpserter::make({}));
        return built->back();
    });
}

}  // namespace vc
