#pragma once

#include <cstdint>

#include "DeviceServices/SystemFact.hpp"

namespace deviceservices {

// Whether the user lets this app track them across other companies' apps.
class ATTrackingManager {
public:
    // Raw values of the platform's statuses; a status may also hold a raw
    // value not listed here (one a newer system added).
    enum class AuthorizationStatus : std::uint32_t { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

    static ATTrackingManager& shared();

    // The current status's raw value, read each time; never asks the user.
    // Linux has no such permission: notDetermined unless the host sets one.
    SystemFact<std::uint32_t> trackingAuthorizationStatus;

private:
    ATTrackingManager();
};

}  // namespace deviceservices
