#pragma once

#include <memory>

#include "Combine/CurrentValueSubject.hpp"
#include "VelInjected/Slot.hpp"

namespace vccore {

// Tells whether the device is online, and when that changes.
class NetworkObserving {
public:
    virtual ~NetworkObserving() = default;

    // Its current value is true while the device is online; it sends each change.
    virtual combine::CurrentValueSubject<bool>& isConnectedSubject() = 0;
    // Starts following the device's connectivity. Calling it again does nothing.
    virtual void start() = 0;
};

}  // namespace vccore

namespace InjectedValues {

// The process's network observer; its default is a NetworkObserver with the
// default options, built on first use and not started.
velinjected::Slot<std::shared_ptr<vccore::NetworkObserving>>& networkObservable();

}  // namespace InjectedValues
