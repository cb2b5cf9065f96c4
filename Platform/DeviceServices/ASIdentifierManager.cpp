/*
 * Answers with a default-constructed UUID until a host sets one, through a single instance that is
 * never destroyed.
 */
#include "DeviceServices/ASIdentifierManager.hpp"

namespace deviceservices {

ASIdentifierManager& ASIdentifierManager::shared() {
    static ASIdentifierManager* manager = new ASIdentifierManager();
    return *manager;
}

ASIdentifierManager::ASIdentifierManager() : advertisingIdentifier([] { return foundation::UUID(); }) {}

}  // namespace deviceservices
