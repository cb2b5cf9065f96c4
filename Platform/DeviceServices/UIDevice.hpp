#pragma once

#include <optional>
#include <string>

#include "DeviceServices/SystemFact.hpp"
#include "Foundation/UUID.hpp"

namespace deviceservices {

// What the running device says about itself.
class UIDevice {
public:
    // The process's one device; never destroyed.
    static UIDevice& current();

    // This app maker's identifier on this device. Linux has no such
    // identifier, so it is none unless the host sets one.
    SystemFact<std::optional<foundation::UUID>> identifierForVendor;
    // The kind of device: the operating system's name (uname's sysname, such
    // as "Linux"), "unknown" when the system does not say.
    SystemFact<std::string> model;
    // The name the user gave the device: its host name, "unknown" when it has none.
    SystemFact<std::string> name;

    // Every fact back to the system's value.
    void reset();

private:
    UIDevice();
};

}  // namespace deviceservices
