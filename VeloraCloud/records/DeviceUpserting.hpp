#pragma once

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

}  // namespace vc

namespace InjectedValues {

// The process's device upserter. Its default, a DeviceUpserter subscribed to
// the shared value collections, is built once, on the slot's first use (a
// set included).
velinjected::Slot<std::shared_ptr<vc::DeviceUpserting>>& deviceUpserting();

}  // namespace InjectedValues
