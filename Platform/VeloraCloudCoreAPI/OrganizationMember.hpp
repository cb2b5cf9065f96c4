#pragma once

#include <optional>
#include <string>

#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vccoreapi {

// One entry of an organisation's member list: either a user holding a role
// (shared profile and role name set) or a pending invitation.
struct OrganizationMember {
    std::optional<VelUserCore::SharedProfile> sharedProfile;
    std::optional<std::string> roleName;
    std::optional<VelUserCore::InvitedUser> invitation;

    friend bool operator==(const OrganizationMember&, const OrganizationMember&) = default;
};

}  // namespace vccoreapi
