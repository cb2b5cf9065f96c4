#pragma once

#include <functional>
#include <memory>

#include "VelInjected/Slot.hpp"

namespace vc {

// Sends this installation's installation, device and attribution records to
// the backend. Blocking; callable from any thread.
class DeviceUpserting {
public:
    virtual ~DeviceUpserting() = default;
    // Returns when the run that serves this request has ended; throws its
    // error when the upsert still failed after its retries.
    virtual void upsert() = 0;
};

// Builds the slot's default. The records layer owns the upserter, so the
// layer that wires the framework together gives its maker here; until then the
// slot's default is empty. Taking effect when the slot next builds its default.
void setDefaultDeviceUpsertingMaker(std::function<std::shared_ptr<DeviceUpserting>()> maker);

}  // namespace vc

namespace InjectedValues {

// The process's device upserter. Its default, the one the given maker builds,
// is built once, on the slot's first use (a set included).
velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting();

}  // namespace InjectedValues
