#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Translation {

// One translation model: its name and description, its provider and category
// (identifiers nothing resolves here) and whether it is offered. A module
// table: its name carries the schema ("translation_model").
struct Model : vccommon::DatabaseRecord<Model> {
    static constexpr std::string_view typeName = "Model";
    static constexpr std::string_view schemaName = "translation";
    static constexpr bool databaseModuleStorable = true;

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> providerId;
    std::optional<std::string> description;
    std::optional<std::string> categoryId;
    std::optional<bool> isActive;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Model;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("provider_id", "providerId", &R::providerId),
            field("description", "description", &R::description),
            field("category_id", "categoryId", &R::categoryId),
            field("is_active", "isActive", &R::isActive),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Translation
