/*
 * Reports notDetermined as a raw number until a host sets another status, through one instance
 * created on first use and never destroyed.
 */
#include "DeviceServices/ATTrackingManager.hpp"

namespace deviceservices {

ATTrackingManager& ATTrackingManager::shared() {
    static ATTrackingManager* manager = new ATTrackingManager();
    return *manager;
}

ATTrackingManager::ATTrackingManager()
    : trackingAuthorizationStatus([] { return static_cast<std::uint32_t>(AuthorizationStatus::notDetermined); }) {}

}  // namespace deviceservices
