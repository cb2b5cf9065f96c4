/*
 * Finds the user's current organization, once or as a watch, and builds the member list of an
 * organization from three row sources. The caller supplies the organization id and the member rows
 * as callbacks, so these methods decide only how the results are matched and combined. The one-off
 * lookup and the watch share the search by id but treat a missing id differently.
 */
#include <string>
#include <unordered_map>

#include "Combine/Just.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"

namespace vc {
namespace {

std::optional<VelUserCore::Organization> organizationWithId(const std::vector<VelUserCore::Organization>& organizations,
                                                            const std::string& id) {
    for (const auto& organization : organizations) {
        if (organization.id == id) {
            return organization;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<VelUserCore::Organization> VelDatabase::getCurrentOrganization(const IdReading& getOrganizationID) const {
    const auto organizations = readLocalRows<VelUserCore::Organization>();
    if (!organizations) {
        return std::nullopt;
    }
    std::optional<std::string> organizationId;
    // A callback that throws counts as one that has no id, so both lead to the fallback below.
    try {
        organizationId = getOrganizationID();
    } catch (...) {
        organizationId = std::nullopt;
    }
    // Only a missing id falls back on the first row. With rows A and B, no id gives A, id B gives
    // B, and id C gives none.
    if (!organizationId) {
        if (organizations->empty()) {
            return std::nullopt;
        }
        return organizations->front();
    }
    return organizationWithId(*organizations, *organizationId);
}

combine::AnyPublisher<std::optional<VelUserCore::Organization>> VelDatabase::watchCurrentOrganization(
    const IdReading& getOrganizationID) const {
    // Asked once, outside any handler, so an exception reaches the caller and the id stays fixed
    // for the life of the watch. Without an id there is no fallback on the first organization: one
    // empty value is sent.
    auto organizationId = getOrganizationID();
    if (!organizationId) {
        return combine::Just(std::optional<VelUserCore::Organization>{});
    }
    return databaseWatching_->watch<VelUserCore::Organization>().map(
        [id = std::move(*organizationId)](const std::vector<VelUserCore::Organization>& organizations) {
            return organizationWithId(organizations, id);
        });
}

std::vector<vccoreapi::OrganizationMember> VelDatabase::fetchOrganizationMembers(
    const std::function<std::vector<VelUserCore::SharedProfile>()>& readSharedProfiles,
    const std::function<std::vector<VelUserCore::OrganizationUser>()>& readOrganizationUsers,
    const std::function<std::vector<VelUserCore::InvitedUser>()>& readInvitedUsers) const {
    std::unordered_map<std::string, VelUserCore::SharedProfile> profileByUserId;
    for (auto& profile : readSharedProfiles()) {
        if (profile.userId) {
            // When two profiles share a user id, the later one replaces the earlier.
            profileByUserId.insert_or_assign(*profile.userId, std::move(profile));
        }
    }

    std::vector<vccoreapi::OrganizationMember> members;
    for (const auto& user : readOrganizationUsers()) {
        const auto profile = profileByUserId.find(user.userId.value_or(""));
        // A member needs both a shared profile and a role name; users lacking either are left out
        // of the list.
        if (profile == profileByUserId.end() || !user.roleName) {
            continue;
        }
        // The profile is copied, not moved, so that another row with the same user id still finds
        // it intact.
        members.push_back({profile->second, user.roleName, std::nullopt});
    }

    // Invitations follow all the members and carry only the invited user, with profile and role
    // left empty.
    for (auto& invited : readInvitedUsers()) {
        members.push_back({std::nullopt, std::nullopt, std::move(invited)});
    }
    return members;
}

}  // namespace vc
