/*
 * Describes one stored link as a struct of mostly optional members plus a compile-time table,
 * fields(), that ties each member to its names. The struct passes itself to its record base as
 * template argument, so generic code can reach the table without virtual calls.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Tools {

// One shortened link: its short code, the address it leads to, its kind
// ("type", a text column) and its public short address.
struct ShortenedUrl : vccommon::DatabaseRecord<ShortenedUrl> {
    static constexpr std::string_view typeName = "ShortenedUrl";
    static constexpr std::string_view schemaName = "tools";

    // The one member that is not optional; in the others nullopt keeps a missing value apart from
    // an empty text.
    std::string id;
    std::optional<std::string> userId;
    std::optional<std::string> organizationId;
    std::optional<std::string> shortCode;
    std::optional<std::string> url;
    std::optional<std::string> type;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    std::optional<std::string> publicUrl;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ShortenedUrl;
        // Each entry holds the snake_case name, the camelCase name and the member pointer. A new
        // member needs an entry here too, or code that walks fields() passes over it.
        return std::tuple{
            field("id", "id", &R::id),
            field("user_id", "userId", &R::userId),
            field("organization_id", "organizationId", &R::organizationId),
            field("short_code", "shortCode", &R::shortCode),
            field("url", "url", &R::url),
            field("type", "type", &R::type),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("public_url", "publicUrl", &R::publicUrl),
        };
    }
};

}  // namespace Tools
