#pragma once

#include "DeviceServices/SystemFact.hpp"
#include "Foundation/UUID.hpp"

namespace deviceservices {

// The device's advertising identifier.
class ASIdentifierManager {
public:
    static ASIdentifierManager& shared();

    // What the system hands out, whatever the tracking status: the nil
    // identifier when it hands out none, as on Linux unless the host sets one.
    SystemFact<foundation::UUID> advertisingIdentifier;

private:
    ASIdentifierManager();
};

}  // namespace deviceservices
