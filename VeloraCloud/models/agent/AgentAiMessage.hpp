/*
 * Defines the reply record: optional members for its content and state, and a compile-time table
 * that maps each member to its two names. Text and files are independent of each other, so a reply
 * may hold several kinds of content, one, or none.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One reply of the agent to a message ("message_id"): its text, its audio,
// image and video files by file identifier, and whether it was cancelled.
struct AgentAiMessage : vccommon::DatabaseRecord<AgentAiMessage> {
    static constexpr std::string_view typeName = "AgentAiMessage";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    // Optional, so a reply can exist without a known message; check it before using it as a key.
    std::optional<std::string> messageId;
    std::optional<std::string> contentText;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    // This holds an identifier and not the audio itself, as do the image and video members.
    std::optional<std::string> audioFileId;
    std::optional<std::string> imageFileId;
    // Nullopt is not the same as false here; a reader must decide how to treat an unstated value.
    std::optional<bool> isCancelled;
    std::optional<std::string> videoFileId;

    // Both dates are ordinary fields in this record, backed by members, so no always-empty entry
    // is needed.
    static constexpr auto fields() {
        using vccommon::field;
        using R = AgentAiMessage;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("content_text", "contentText", &R::contentText),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("audio_file_id", "audioFileId", &R::audioFileId),
            field("image_file_id", "imageFileId", &R::imageFileId),
            field("is_cancelled", "isCancelled", &R::isCancelled),
            field("video_file_id", "videoFileId", &R::videoFileId),
        };
    }
};

}  // namespace Agent
