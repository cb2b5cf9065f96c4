#pragma once

#include <memory>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "Combine/Subscriber.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// Notices that this device's session was ended elsewhere (its device-session
// row is gone) and then signs the device out locally.
class DeviceSessionMonitoring {
public:
    virtual ~DeviceSessionMonitoring() = default;

    // While true, changes to the device-session rows are not taken; setting it
    // back to false resumes observing with a fresh read.
    virtual bool ignoringUpdates() const = 0;
    virtual void setIgnoringUpdates(bool ignoring) = 0;
    // The last accepted list of device-session rows.
    virtual std::vector<VelUserCore::DeviceSession> values() const = 0;
    // One event each time the accepted list changed (sent after the change).
    virtual combine::AnyPublisher<combine::Void> objectWillChange() const = 0;
    // One event per local sign-out the monitor made.
    virtual combine::AnyPublisher<combine::Void> didSignOut() const = 0;
};

}  // namespace vc

namespace InjectedValues {

// The process's device-session monitor; building the default starts its watch.
velinjected::Slot<std::shared_ptr<vc::DeviceSessionMonitoring>>& deviceSessionMonitoring();

}  // namespace InjectedValues
