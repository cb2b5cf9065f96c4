/*
 * Picks the access token by connectivity: the enforced session's token when online, otherwise the
 * stored one. An enforcement that finds no connection falls through to the same stored lookup.
 */
#include "VeloraCloud/identity/CurrentAccessToken.hpp"

#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

std::string currentAccessToken() {
    auto network = InjectedValues::networkObservable().get();
    // An empty network slot counts as offline, so the enforcer is then not consulted.
    const bool online = network && network->isConnectedSubject().value();
    if (online) {
        auto enforcer = InjectedValues::sessionEnforcing().get();
        if (!enforcer) {
            throw InternalError::sessionFailure();
        }
        try {
            return enforcer->enforce().accessToken;
        } catch (const velmodels::VeloraCloudError& error) {
            // Only a missing connection may fall back to the store; other failures must reach the
            // caller.
            if (error.kind() != velmodels::VeloraCloudError::Kind::noInternetConnection) {
                throw;
            }
        }
    }
    if (auto stored = vccore::SessionRecorder::shared().getValue(3)) {
        return stored->accessToken;
    }
    throw velmodels::VeloraCloudError::offlineWithoutSession();
}

}  // namespace vc
