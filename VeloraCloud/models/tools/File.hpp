#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Tools {

// The metadata of one file the tools stored: where it lies (key and bucket),
// what it is, who owns it, whether it is public, its upload state and dates,
// and the matching user-core file record. A module table: its name carries
// the schema ("tools_file"), so it never meets the user-core "file" table.
struct File : vccommon::DatabaseRecord<File> {
    static constexpr std::string_view typeName = "File";
    static constexpr std::string_view schemaName = "tools";
    static constexpr bool databaseModuleStorable = true;

    std::string id;
    std::optional<std::string> key;
    std::optional<std::string> bucket;
    std::optional<std::string> filename;
    std::optional<std::string> contentType;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::string> etag;
    std::optional<std::string> fileType;
    std::optional<std::string> fileExtension;
    std::optional<std::string> organizationId;
    std::optional<std::string> userId;
    std::optional<bool> isPublic;
    std::optional<std::string> downloadURL;
    std::optional<std::string> status;
    std::optional<std::string> uploadStatus;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    std::optional<foundation::Date> uploadedAt;
    std::optional<foundation::Date> deletedAt;
    std::optional<foundation::Date> expiresAt;
    std::optional<std::string> velUserCoreFileId;

    static constexpr auto fields() {
        using vccommon::field;
        using R = File;
        return std::tuple{
            field("id", "id", &R::id),
            field("key", "key", &R::key),
            field("bucket", "bucket", &R::bucket),
            field("filename", "filename", &R::filename),
            field("content_type", "contentType", &R::contentType),
            field("size_bytes", "sizeBytes", &R::sizeBytes),
            field("etag", "etag", &R::etag),
            field("file_type", "fileType", &R::fileType),
            field("file_extension", "fileExtension", &R::fileExtension),
            field("organization_id", "organizationId", &R::organizationId),
            field("user_id", "userId", &R::userId),
            field("is_public", "isPublic", &R::isPublic),
            field("download_url", "downloadURL", &R::downloadURL),
            field("status", "status", &R::status),
            field("upload_status", "uploadStatus", &R::uploadStatus),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("uploaded_at", "uploadedAt", &R::uploadedAt),
            field("deleted_at", "deletedAt", &R::deletedAt),
            field("expires_at", "expiresAt", &R::expiresAt),
            field("vel_user_core_file_id", "velUserCoreFileId", &R::velUserCoreFileId),
        };
    }
};

}  // namespace Tools
