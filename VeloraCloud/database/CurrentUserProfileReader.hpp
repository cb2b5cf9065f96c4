#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// The first profile whose id equals `userId`; none for no id or no match.
std::optional<VelUserCore::UserProfile> profileWithUserId(const std::vector<VelUserCore::UserProfile>& profiles,
                                                          const std::optional<std::string>& userId);

class CurrentUserProfileReading {
public:
    virtual ~CurrentUserProfileReading() = default;
    virtual std::optional<VelUserCore::UserProfile> value() const = 0;
};

// The current user's profile, found among the rows `readUserProfiles` gives
// by the identifier `getUserId` gives. Nothing is cached: each value() calls
// both again.
class CurrentUserProfileReader : public CurrentUserProfileReading {
public:
    using UserIdReading = std::function<std::optional<std::string>()>;
    using UserProfilesReading = std::function<std::vector<VelUserCore::UserProfile>()>;

    CurrentUserProfileReader(UserIdReading getUserId, UserProfilesReading readUserProfiles);

    // Fails with the profile reader's error, before the identifier is asked for.
    std::optional<VelUserCore::UserProfile> value() const override;

private:
    const UserIdReading getUserId_;
    const UserProfilesReading readUserProfiles_;
};

}  // namespace vc
