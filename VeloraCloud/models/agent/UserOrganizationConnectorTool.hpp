/*
 * Pairs a tool id with a mode and holds no connector id, so finding the connector means going
 * through the tool. The constructor and `fields()` cover the same four members and have to change
 * together.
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

// The organisation's mode for one connector tool ("connector_tool_id").
struct UserOrganizationConnectorTool : vccommon::DatabaseRecord<UserOrganizationConnectorTool> {
    static constexpr std::string_view typeName = "UserOrganizationConnectorTool";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> connectorToolId;
    // Free text rather than an enum: an unknown word is stored as readily as a known one, and no
    // value is different from an empty text. Code that acts on the mode has to handle all of
    // these.
    std::optional<std::string> mode;
    std::optional<foundation::Date> updatedAt;

    UserOrganizationConnectorTool() = default;
    UserOrganizationConnectorTool(std::string id, std::optional<std::string> connectorToolId,
                                  std::optional<std::string> mode, std::optional<foundation::Date> updatedAt)
        : id(std::move(id)), connectorToolId(std::move(connectorToolId)), mode(std::move(mode)), updatedAt(updatedAt) {}

    static constexpr auto fields() {
        using vccommon::field;
        using R = UserOrganizationConnectorTool;
        return std::tuple{
            field("id", "id", &R::id),
            field("connector_tool_id", "connectorToolId", &R::connectorToolId),
            field("mode", "mode", &R::mode),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
