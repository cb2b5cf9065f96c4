/*
 * Gathers what belongs to a generated QR code by reference: files, project, user and shortened URL
 * are all ids, and only the analytics are held in full. Members are assigned directly, since no
 * constructor is declared, and `fields()` gives each its two names.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Tools {

// One QR code made for a message: its generation state, files, owners, its
// shortened URL and its analytics document (JSON text, never parsed here).
struct QrCodeMessage : vccommon::DatabaseRecord<QrCodeMessage> {
    static constexpr std::string_view typeName = "QrCodeMessage";
    static constexpr std::string_view schemaName = "tools";

    std::string id;
    std::optional<std::string> messageId;
    std::optional<std::string> generationStatus;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    std::optional<std::string> fileId;
    std::optional<std::string> projectId;
    std::optional<std::string> thumbnailFileId;
    std::optional<std::string> userId;
    // Holds the id of the shortened URL, not the address, so the link itself has to be looked up.
    std::optional<std::string> shortenedUrlId;
    // No value and an empty text are different states, and an empty text is not valid JSON; check
    // for both before parsing.
    std::optional<std::string> analyticsJson;

    static constexpr auto fields() {
        using vccommon::field;
        using R = QrCodeMessage;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("generation_status", "generationStatus", &R::generationStatus),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("file_id", "fileId", &R::fileId),
            field("project_id", "projectId", &R::projectId),
            field("thumbnail_file_id", "thumbnailFileId", &R::thumbnailFileId),
            field("user_id", "userId", &R::userId),
            field("shortened_url_id", "shortenedUrlId", &R::shortenedUrlId),
            field("analytics_json", "analyticsJson", &R::analyticsJson),
        };
    }
};

}  // namespace Tools
