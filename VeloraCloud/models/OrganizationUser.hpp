/*
 * Defines the membership record as plain data with a compile-time field table, and offers two ways
 * to create it: empty, to be filled in later, or complete in one call.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace VelUserCore {

// One user's membership in an organisation: who, under which role name, and
// whether it is active. Memberships are kept on the device only.
struct OrganizationUser : vccommon::DatabaseRecord<OrganizationUser> {
    static constexpr std::string_view typeName = "OrganizationUser";
    static constexpr std::string_view schemaName = "vel_user_core";
    static constexpr bool localOnlyTable = true;

    std::string id;
    std::optional<std::string> userId;
    std::optional<std::string> roleName;
    // Three states: nullopt means not stated and differs from false. Testing the optional itself
    // is true even when it holds false.
    std::optional<bool> isActive;
    // A real member here, unlike in MediaSourceAttribution, so a record can carry its update date.
    std::optional<foundation::Date> updatedAt;

    // Has to be spelled out, because declaring the constructor below removes the implicit default
    // one.
    OrganizationUser() = default;
    // Strings are taken by value and moved in, so a caller passing temporaries pays for no copy.
    OrganizationUser(std::string id, std::optional<std::string> userId, std::optional<std::string> roleName,
                     std::optional<bool> isActive, std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          userId(std::move(userId)),
          roleName(std::move(roleName)),
          isActive(isActive),
          updatedAt(updatedAt) {}

    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{
            field("id", "id", &OrganizationUser::id),
            field("user_id", "userId", &OrganizationUser::userId),
            field("role_name", "roleName", &OrganizationUser::roleName),
            field("is_active", "isActive", &OrganizationUser::isActive),
            field("updated_at", "updatedAt", &OrganizationUser::updatedAt),
        };
    }
};

}  // namespace VelUserCore
