#pragma once

#include <optional>
#include <string>

#include "DeviceServices/SystemFact.hpp"

namespace deviceservices {

// The app store account's storefront on this device.
class Storefront {
public:
    static Storefront& current();

    // Its country code ("CHE"); none without a storefront, as on Linux unless
    // the host sets one.
    SystemFact<std::optional<std::string>> countryCode;

private:
    Storefront();
};

}  // namespace deviceservices
