/*
 * Answers questions about the session from the claims of the current access token. Each getter
 * fetches the token anew and hands it to a reader in vccore, so nothing is cached here and two
 * calls in a row may see different tokens.
 */
#include <optional>
#include <string>

#include "Foundation/AsciiCase.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/CurrentAccessToken.hpp"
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
    return currentAccessToken();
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
    // A missing type and one the table does not know both end as personal.
    const auto known = type ? vccore::organizationTypeJWT(*type) : std::nullopt;
    return known.value_or(vccore::OrganizationTypeJWT::personal);
}

bool VeloraCloud::isBusinessOrganization() {
    // This compares the text itself, not the enum, whose fallback hides missing and unknown types.
    // "Education" is lower-cased and gives true; an absent type equals neither text and gives
    // false.
    const std::optional<std::string> type = lowerCasedOrganizationType(getAccessToken());
    return type == "business" || type == "education";
}

}  // namespace vc
