/*
 * Defines the source record as optional members plus a compile-time table of their names. Only the
 * identifier is sure to be there as a value, so code that shows a source must cope with a missing
 * title, icon, description or link.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One source a reply ("agent_ai_message_id") cites.
struct AgentMessageSource : vccommon::DatabaseRecord<AgentMessageSource> {
    static constexpr std::string_view typeName = "AgentMessageSource";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> agentAiMessageId;
    std::optional<std::string> title;
    std::optional<std::string> icon;
    // A data member, not a function like description() on the error types.
    std::optional<std::string> description;
    // Held as plain text: nothing in this type parses it or checks that it is a valid URL.
    std::optional<std::string> link;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentMessageSource;
        return std::tuple{
            field("id", "id", &R::id),
            field("agent_ai_message_id", "agentAiMessageId", &R::agentAiMessageId),
            field("title", "title", &R::title),
            field("icon", "icon", &R::icon),
            field("description", "description", &R::description),
            field("link", "link", &R::link),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
