/*
 * Defines the option record as optional members plus a compile-time table of their names. The
 * picked state is stored on each option separately, so this type does not itself limit a reply to
 * one picked option.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One option a reply ("agent_ai_message_id") lets the user pick, and whether it is picked.
struct AgentMessageOption : vccommon::DatabaseRecord<AgentMessageOption> {
    static constexpr std::string_view typeName = "AgentMessageOption";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> agentAiMessageId;
    std::optional<std::string> title;
    std::optional<std::string> label;
    // Kept apart from title and label, and each of the three may be missing independently.
    std::optional<std::string> value;
    // Nullopt means no state was given, which compares unequal to false.
    std::optional<bool> isSelected;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    // A member added above needs an entry here too, or code that walks the tuple will miss it.
    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentMessageOption;
        return std::tuple{
            field("id", "id", &R::id),
            field("agent_ai_message_id", "agentAiMessageId", &R::agentAiMessageId),
            field("title", "title", &R::title),
            field("label", "label", &R::label),
            field("value", "value", &R::value),
            field("is_selected", "isSelected", &R::isSelected),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
