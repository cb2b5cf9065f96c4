/*
 * Links a message to a file by id and carries none of the file's content. A record is filled
 * through the constructor or member by member, and `fields()` offers the same members under their
 * two names to code that handles records in general.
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

// One file attached to a user message ("agent_user_message_id").
struct AgentUserMessageFile : vccommon::DatabaseRecord<AgentUserMessageFile> {
    static constexpr std::string_view typeName = "AgentUserMessageFile";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    // Either end of the link can be absent, because both ids are optional; test them before
    // following the link.
    std::optional<std::string> agentUserMessageId;
    std::optional<std::string> fileId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    AgentUserMessageFile() = default;
    AgentUserMessageFile(std::string id, std::optional<std::string> agentUserMessageId,
                         std::optional<std::string> fileId, std::optional<foundation::Date> createdAt,
                         std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          agentUserMessageId(std::move(agentUserMessageId)),
          fileId(std::move(fileId)),
          createdAt(createdAt),
          updatedAt(updatedAt) {}

    // A member left out of this tuple still compiles but stays invisible to whatever walks the
    // list.
    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentUserMessageFile;
        return std::tuple{
            field("id", "id", &R::id),
            field("agent_user_message_id", "agentUserMessageId", &R::agentUserMessageId),
            field("file_id", "fileId", &R::fileId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
