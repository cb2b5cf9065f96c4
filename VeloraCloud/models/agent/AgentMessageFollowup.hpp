/*
 * Defines the follow-up record as optional members with a compile-time table of their names. A
 * record knows its reply only through an identifier and its place only through a number, so a
 * reader has to group and sort the records itself.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One follow-up suggestion under a reply ("agent_ai_message_id"): its position
// among the reply's follow-ups, the action it carries and how it is shown.
struct AgentMessageFollowup : vccommon::DatabaseRecord<AgentMessageFollowup> {
    static constexpr std::string_view typeName = "AgentMessageFollowup";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> agentAiMessageId;
    // Nothing here keeps this unique or free of gaps, and it may be nullopt, which std::optional
    // orders before every number: nullopt, 0, 1.
    std::optional<std::int64_t> ordinal;
    std::optional<std::string> attachedActionKey;
    std::optional<std::string> label;
    std::optional<std::string> icon;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentMessageFollowup;
        // The ordinal is listed through int64Field while the other entries use field; keep that
        // difference when editing the table.
        return std::tuple{
            field("id", "id", &R::id),
            field("agent_ai_message_id", "agentAiMessageId", &R::agentAiMessageId),
            vccommon::int64Field("ordinal", "ordinal", &R::ordinal),
            field("attached_action_key", "attachedActionKey", &R::attachedActionKey),
            field("label", "label", &R::label),
            field("icon", "icon", &R::icon),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
