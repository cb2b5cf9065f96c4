#include "VeloraCloud/records/AnalyticsConsentReader.hpp"

#include <utility>

namespace vc {

bool readAnalyticsConsent(const AnalyticsConsentSources& sources) {
    const std::vector<VelUserCore::UserProfile> profiles = sources.readProfiles();
    const std::optional<std::string> userId = sources.currentUserId();
    if (!userId) {
        return true;
    }
    for (const VelUserCore::UserProfile& profile : profiles) {
        if (profile.id == *userId) {
            return profile.analyticsConsent.value_or(true);
        }
    }
    return true;
}

std::function<bool()> makeAnalyticsConsentReader(AnalyticsConsentSources sources) {
    return [sources = std::move(sources)] { return readAnalyticsConsent(sources); };
}

}  // namespace vc
