#include "VeloraCloud/identity/DeviceUpserting.hpp"

#include <mutex>
#include <utility>

namespace vc {
namespace {

struct DefaultMaker {
    std::mutex mutex;
    std::function<std::shared_ptr<DeviceUpserting>()> make;
};

DefaultMaker& defaultMaker() {
    static auto& maker = *new DefaultMaker();
    return maker;
}

std::shared_ptr<DeviceUpserting> buildDefault() {
    std::function<std::shared_ptr<DeviceUpserting>()> make;
    {
        std::lock_guard lock(defaultMaker().mutex);
        make = defaultMaker().make;
    }
    return make ? make() : nullptr;
}

}  // namespace

void setDefaultDeviceUpsertingMaker(std::function<std::shared_ptr<DeviceUpserting>()> maker) {
    std::lock_guard lock(defaultMaker().mutex);
    defaultMaker().make = std::move(maker);
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>(vc::buildDefault);
    return slot;
}

}  // namespace InjectedValues
