/*
 * Stores a tool as data that refers to its connector by id rather than by pointer, so a tool in
 * hand does not bring the connector's name or logo with it. `fields()` pairs each member with its
 * snake_case and camelCase names, and a new member has to be added there as well as to the
 * constructor.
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

// One tool of a Composio connector ("composio_connector_id").
struct ComposioConnectorTool : vccommon::DatabaseRecord<ComposioConnectorTool> {
    static constexpr std::string_view typeName = "ComposioConnectorTool";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> composioConnectorId;
    std::optional<std::string> slug;
    std::optional<std::string> name;
    std::optional<foundation::Date> updatedAt;

    ComposioConnectorTool() = default;
    // Texts are taken by value and moved in, so a caller that passes a temporary pays for no copy
    // of it; the date is copied.
    ComposioConnectorTool(std::string id, std::optional<std::string> composioConnectorId,
                          std::optional<std::string> slug, std::optional<std::string> name,
                          std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          composioConnectorId(std::move(composioConnectorId)),
          slug(std::move(slug)),
          name(std::move(name)),
          updatedAt(updatedAt) {}

    static constexpr auto fields() {
        using vccommon::field;
        using R = ComposioConnectorTool;
        return std::tuple{
            field("id", "id", &R::id),
            field("composio_connector_id", "composioConnectorId", &R::composioConnectorId),
            field("slug", "slug", &R::slug),
            field("name", "name", &R::name),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
