/*
 * Decides whether the current user consents to analytics by looking for the user's id among the
 * local profile rows. The maker binds a set of sources to that check, so its caller gets a
 * function without parameters.
 */
#include "VeloraCloud/records/AnalyticsConsentReader.hpp"

#include <stdexcept>
#include <utility>

#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"

namespace vc {

std::vector<VelUserCore::UserProfile> readLocalUserProfiles() {
    const std::shared_ptr<UserDatabaseAccessing> accessing = InjectedValues::userDatabaseAccessing().get();
    if (!accessing) {
        throw std::logic_error("No user database accessor in the userDatabaseAccessing slot");
    }
    const std::shared_ptr<powersync::PowerSyncDatabase> database = accessing->userDatabase();
    return database->getAll("SELECT * FROM \"" + VelUserCore::UserProfile::tableName() + "\"",
                            RowDecoder<VelUserCore::UserProfile>{});
}

bool readAnalyticsConsent(const AnalyticsConsentSources& sources) {
    // Read before the user is looked up, so that a failing read throws even when there is no
    // current user, instead of passing as consent.
    const std::vector<VelUserCore::UserProfile> profiles = sources.readProfiles();
    const std::optional<std::string> userId = sources.currentUserId();
    if (!userId) {
        return true;
    }
    for (const VelUserCore::UserProfile& profile : profiles) {
        if (profile.id == *userId) {
            // The first row with the id decides; only a stored false gives false.
            return profile.analyticsConsent.value_or(true);
        }
    }
    return true;
}

std::function<bool()> makeAnalyticsConsentReader(AnalyticsConsentSources sources) {
    return [sources = std::move(sources)] { return readAnalyticsConsent(sources); };
}

}  // namespace vc
