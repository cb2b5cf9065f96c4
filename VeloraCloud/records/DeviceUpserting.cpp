#include "VeloraCloud/records/DeviceUpserting.hpp"

#include "VeloraCloud/records/DeviceUpserter.hpp"

#include <vector>

namespace {

// Every default ever built stays alive and subscribed, so the collections'
// signals keep reaching it after the host puts another upserter into the
// slot. The slot builds its default under its own lock, one at a time.
std::shared_ptr<vc::DeviceUpserting> buildDefaultUpserter() {
    static auto* built = new std::vector<std::shared_ptr<vc::DeviceUpserter>>();
    built->push_back(vc::DeviceUpserter::make({}));
    return built->back();
}

}  // namespace

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>(buildDefaultUpserter);
    return slot;
}

}  // namespace InjectedValues
