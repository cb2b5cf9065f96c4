#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One connector to an outside service offered through Composio, with its
// logo, its rank by usage and whether it needs no authentication.
struct ComposioConnector : vccommon::DatabaseRecord<ComposioConnector> {
    static constexpr std::string_view typeName = "ComposioConnector";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> slug;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> logoUrl;
    std::optional<std::string> logoFileId;
    std::optional<std::int64_t> usageRank;
    std::optional<foundation::Date> updatedAt;
    std::optional<bool> noAuth;

    ComposioConnector() = default;
    ComposioConnector(std::string id, std::optional<std::string> slug, std::optional<std::string> name,
                      std::optional<std::string> description, std::optional<std::string> logoUrl,
                      std::optional<std::string> logoFileId, std::optional<std::int64_t> usageRank,
                      std::optional<foundation::Date> updatedAt, std::optional<bool> noAuth)
        : id(std::move(id)),
          slug(std::move(slug)),
          name(std::move(name)),
          description(std::move(description)),
          logoUrl(std::move(logoUrl)),
          logoFileId(std::move(logoFileId)),
          usageRank(usageRank),
          updatedAt(updatedAt),
          noAuth(noAuth) {}

    // `updatedAt` in the API's ISO 8601 form, or the empty text without one.
    // Computed on each read; not a stored field.
    std::string syncUpdatedAt() const;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ComposioConnector;
        return std::tuple{
            field("id", "id", &R::id),
            field("slug", "slug", &R::slug),
            field("name", "name", &R::name),
            field("description", "description", &R::description),
            field("logo_url", "logoUrl", &R::logoUrl),
            field("logo_file_id", "logoFileId", &R::logoFileId),
            field("usage_rank", "usageRank", &R::usageRank),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("no_auth", "noAuth", &R::noAuth),
        };
    }
};

}  // namespace Agent
