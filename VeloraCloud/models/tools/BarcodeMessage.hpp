/*
 * Keeps the state of a barcode and the ids of its files, not the image data. No constructor is
 * declared, so a record is usually default-built and then filled member by member, and `fields()`
 * lists those members under their two names.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Tools {

// One barcode made for a message: its generation state, its image and
// thumbnail files, and the project it belongs to.
struct BarcodeMessage : vccommon::DatabaseRecord<BarcodeMessage> {
    static constexpr std::string_view typeName = "BarcodeMessage";
    static constexpr std::string_view schemaName = "tools";

    std::string id;
    std::optional<std::string> messageId;
    std::optional<std::string> generationStatus;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    // This id and `thumbnailFileId` are set independently, so one can be present while the other
    // is still empty.
    std::optional<std::string> fileId;
    std::optional<std::string> projectId;
    std::optional<std::string> thumbnailFileId;

    // A member added above also needs an entry here, or code that walks the list will miss it.
    static constexpr auto fields() {
        using vccommon::field;
        using R = BarcodeMessage;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("generation_status", "generationStatus", &R::generationStatus),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("file_id", "fileId", &R::fileId),
            field("project_id", "projectId", &R::projectId),
            field("thumbnail_file_id", "thumbnailFileId", &R::thumbnailFileId),
        };
    }
};

}  // namespace Tools
