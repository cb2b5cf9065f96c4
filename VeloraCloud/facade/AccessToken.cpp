#include <optional>
#include <string>

#include "Foundation/AsciiCase.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"

namespace vc {

namespace {

std::optional<std::string> lowerCasedOrganizationType(const std::string& token) {
    const std::optional<std::string> type = vccore::jwtOrganizationType(token);
    if (!type) {
        return std::nullopt;
    }
    return foundation::lowercasedASCII(*type);
}

}  // namespace

std::string VeloraCloud::getAccessToken() {
    auto network = networkObservable_.get();
    const bool online = network && network->isConnectedSubject().value();
    if (online) {
        try {
            return enforce().accessToken;
        } catch (const velmodels::VeloraCloudError& error) {
            if (error.kind() != velmodels::VeloraCloudError::Kind::noInternetConnection) {
                throw;
            }
        }
    }
    // Offline the stored token is all there is; whether it has expired is for
    // the backend to say once the device is back online.
    if (auto stored = readSessionFromLocalStore()) {
        return stored->accessToken;
    }
    throw velmodels::VeloraCloudError::offlineWithoutSession();
}

std::optional<std::string> VeloraCloud::getOrganizationIdFromJWTToken() {
    return vccore::jwtOrganizationId(getAccessToken());
}

std::optional<std::string> VeloraCloud::getSessionIdFromJWTToken() {
    return vccore::jwtSessionId(getAccessToken());
}

std::optional<bool> VeloraCloud::getIsAnonymousFromJWT() {
    return vccore::jwtIsAnonymous(getAccessToken());
}

vccore::OrganizationTypeJWT VeloraCloud::getOrganizationTypeFromJWTToken() {
    const std::optional<std::string> type = lowerCasedOrganizationType(getAccessToken());
    const auto known = type ? vccore::organizationTypeJWT(*type) : std::nullopt;
    return known.value_or(vccore::OrganizationTypeJWT::personal);
}

bool VeloraCloud::isBusinessOrganization() {
    const std::optional<std::string> type = lowerCasedOrganizationType(getAccessToken());
    return type == "business" || type == "education";
}

}  // namespace vc
