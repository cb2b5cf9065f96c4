/*
 * Records an installation as a connector id and a set of dates, with no separate flag for whether
 * it is still active. The constructor fills the members and `fields()` lists them under their two
 * names; neither compares the dates with one another.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// A Composio connector ("composio_connector_id") that the user's organisation
// installed, with when it was installed and when revoked.
struct UserOrganizationConnector : vccommon::DatabaseRecord<UserOrganizationConnector> {
    static constexpr std::string_view typeName = "UserOrganizationConnector";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> composioConnectorId;
    std::optional<foundation::Date> installedAt;
    // No value means that no revocation date is recorded. Setting it leaves `installedAt` as it
    // was, so both dates can be present together.
    std::optional<foundation::Date> revokedAt;
    std::optional<foundation::Date> updatedAt;

    UserOrganizationConnector() = default;
    // Three dates of the same type end the list, so a swapped pair compiles and would, for
    // example, store an installation date as a revocation.
    UserOrganizationConnector(std::string id, std::optional<std::string> composioConnectorId,
                              std::optional<foundation::Date> installedAt, std::optional<foundation::Date> revokedAt,
                              std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          composioConnectorId(std::move(composioConnectorId)),
          installedAt(installedAt),
          revokedAt(revokedAt),
          updatedAt(updatedAt) {}

    static constexpr auto fields() {
        using vccommon::field;
        using R = UserOrganizationConnector;
        return std::tuple{
            field("id", "id", &R::id),
            field("composio_connector_id", "composioConnectorId", &R::composioConnectorId),
            field("installed_at", "installedAt", &R::installedAt),
            field("revoked_at", "revokedAt", &R::revokedAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
