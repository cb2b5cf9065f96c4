/*
 * Reports no country code until a host sets one, through one instance never destroyed.
 */
#include "DeviceServices/Storefront.hpp"

namespace deviceservices {

Storefront& Storefront::current() {
    static Storefront* storefront = new Storefront();
    return *storefront;
}

Storefront::Storefront() : countryCode([] { return std::optional<std::string>(); }) {}

}  // namespace deviceservices
