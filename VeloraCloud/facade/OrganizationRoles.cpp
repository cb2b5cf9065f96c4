/*
 * Reads roles out of the organization rows that a caller-supplied reader returns. One method finds
 * the current user's row and classifies its role by a fixed table; the other maps user ids to role
 * names without consulting that table.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace vc {

namespace {

struct KnownRole {
    std::string_view name;
    bool isOwner;
    bool isAdmin;
};

// Compared exactly, letter case included.
constexpr std::array<KnownRole, 6> kKnownRoles{{
    {"OWNER", true, false},
    {"EDITOR", false, false},
    {"BILLING MANAGER", false, false},
    {"VIEWER", false, false},
    {"GUEST", false, false},
    {"ADMIN", false, true},
}};

}  // namespace

std::optional<VeloraCloud::RoleStatus> VeloraCloud::getCurrentUserRoleStatus(
    const UserIdReader& getUserId, const OrganizationUsersReader& readOrganizationUsers) {
    const std::optional<std::string> userId = getUserId();
    // The rows are read before the user id is checked, so an exception from this reader reaches
    // the caller even when there is no user id.
    const std::vector<VelUserCore::OrganizationUser> rows = readOrganizationUsers();
    if (!userId) {
        return std::nullopt;
    }
    for (const auto& row : rows) {
        if (row.userId != userId) {
            continue;
        }
        // The first row of the user decides. If its role is missing or not in the table, as
        // "Admin" is not, the answer is nullopt even when a later row of the same user has a known
        // role.
        if (!row.roleName) {
            return std::nullopt;
        }
        for (const KnownRole& role : kKnownRoles) {
            if (role.name == *row.roleName) {
                return RoleStatus{role.isOwner, role.isAdmin, *row.roleName};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::unordered_map<std::string, std::string> VeloraCloud::fetchRoleNamesByUserIdForCurrentOrg(
    const OrganizationUsersReader& readOrganizationUsers) const {
    const std::vector<VelUserCore::OrganizationUser> rows = readOrganizationUsers();
    std::unordered_map<std::string, std::string> roleNames;
    roleNames.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.userId && row.roleName) {
            // Here the last row wins: "VIEWER" followed by "EDITOR" for one user leaves "EDITOR".
            // Rows lacking an id or a role are skipped.
            roleNames.insert_or_assign(*row.userId, *row.roleName);
        }
    }
    return roleNames;
}

}  // namespace vc
