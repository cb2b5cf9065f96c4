/*
 * Looks the current user up by a linear search over freshly read rows.
 */
#include "VeloraCloud/database/CurrentUserProfileReader.hpp"

#include <utility>

namespace vc {

std::optional<VelUserCore::UserProfile> profileWithUserId(const std::vector<VelUserCore::UserProfile>& profiles,
                                                          const std::optional<std::string>& userId) {
    if (!userId) {
        return std::nullopt;
    }
    for (const auto& profile : profiles) {
        if (profile.id == *userId) {
            return profile;
        }
    }
    return std::nullopt;
}

CurrentUserProfileReader::CurrentUserProfileReader(UserIdReading getUserId, UserProfilesReading readUserProfiles)
    : getUserId_(std::move(getUserId)), readUserProfiles_(std::move(readUserProfiles)) {}

std::optional<VelUserCore::UserProfile> CurrentUserProfileReader::value() const {
    // Rows are read first and the identifier second. If the user changes in between, the new
    // identifier is searched for in the older rows, which gives none unless they already hold that
    // profile.
    const auto profiles = readUserProfiles_();
    return profileWithUserId(profiles, getUserId_());
}

}  // namespace vc
