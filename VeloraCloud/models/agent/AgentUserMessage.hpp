/*
 * Holds a user turn as plain data and describes its own members in a static list, so code that
 * handles records in general can walk them without naming them. The members store the values, the
 * constructor fills them in one call, and `fields()` ties each member to a snake_case and a
 * camelCase name. Members, constructor and list have to stay in step when one of them changes.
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

// One turn the user sends to the agent: the prompt and, optionally, an
// attached action with its key, its display text and its parameter.
struct AgentUserMessage : vccommon::DatabaseRecord<AgentUserMessage> {
    static constexpr std::string_view typeName = "AgentUserMessage";
    static constexpr std::string_view schemaName = "agent";

    // The only member that is not optional: a default-built record has an empty id, while the
    // others hold no value at all.
    std::string id;
    std::optional<std::string> messageId;
    std::optional<std::string> userPrompt;
    // The three parts of the action are separate optionals, and the struct does not tie them
    // together, so test each one before reading it.
    std::optional<std::string> attachedActionKey;
    std::optional<std::string> attachedActionText;
    std::optional<std::string> attachedActionParameter;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    AgentUserMessage() = default;
    // Five optional strings follow the id, so two swapped arguments still compile and land in the
    // wrong members.
    AgentUserMessage(std::string id, std::optional<std::string> messageId, std::optional<std::string> userPrompt,
                     std::optional<std::string> attachedActionKey, std::optional<std::string> attachedActionText,
                     std::optional<std::string> attachedActionParameter, std::optional<foundation::Date> createdAt,
                     std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          messageId(std::move(messageId)),
          userPrompt(std::move(userPrompt)),
          attachedActionKey(std::move(attachedActionKey)),
          attachedActionText(std::move(attachedActionText)),
          attachedActionParameter(std::move(attachedActionParameter)),
          createdAt(createdAt),
          updatedAt(updatedAt) {}

    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentUserMessage;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("user_prompt", "userPrompt", &R::userPrompt),
            field("attached_action_key", "attachedActionKey", &R::attachedActionKey),
            field("attached_action_text", "attachedActionText", &R::attachedActionText),
            field("attached_action_parameter", "attachedActionParameter", &R::attachedActionParameter),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
