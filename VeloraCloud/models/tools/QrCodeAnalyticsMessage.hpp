/*
 * Carries an analytics document as text beside the ids that place it: message, organisation,
 * thread and project. The record is filled by assigning members, and `fields()` names them for
 * code that handles records in general.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Tools {

// The analytics of a QR code for one message (JSON text, never parsed here)
// and when they were published.
struct QrCodeAnalyticsMessage : vccommon::DatabaseRecord<QrCodeAnalyticsMessage> {
    static constexpr std::string_view typeName = "QrCodeAnalyticsMessage";
    static constexpr std::string_view schemaName = "tools";

    std::string id;
    std::optional<std::string> messageId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    // Nothing validates this text, so malformed JSON is stored unchanged and shows up only when
    // someone parses it.
    std::optional<std::string> analyticsJson;
    // Separate from `createdAt` and `updatedAt`: no value means that no publication date is
    // recorded, even if the analytics are present.
    std::optional<foundation::Date> publishedAt;
    std::optional<std::string> organizationId;
    std::optional<std::string> threadId;
    std::optional<std::string> projectId;

    static constexpr auto fields() {
        using vccommon::field;
        using R = QrCodeAnalyticsMessage;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("analytics_json", "analyticsJson", &R::analyticsJson),
            field("published_at", "publishedAt", &R::publishedAt),
            field("organization_id", "organizationId", &R::organizationId),
            field("thread_id", "threadId", &R::threadId),
            field("project_id", "projectId", &R::projectId),
        };
    }
};

}  // namespace Tools
