/*
 * Carries a skill's text and ownership as data, without interpreting the body, the category or the
 * kind. The constructor takes a value for every member at once, while a default-built record
 * starts with an empty id and no other values. `fields()` then gives each member its snake_case
 * and camelCase names for code that handles records in general.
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

// One skill an agent can use: what it is, its kind and body, and who owns it
// (an organisation or a user).
struct Skill : vccommon::DatabaseRecord<Skill> {
    static constexpr std::string_view typeName = "Skill";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> category;
    // Kept as text, so a plain comparison goes character by character: "10" sorts before "9".
    std::optional<std::string> version;
    std::optional<std::string> body;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    std::optional<std::string> skillType;
    // The two owner ids are independent optionals: the struct accepts both, either or neither, so
    // code that needs a single owner has to check for itself.
    std::optional<std::string> organizationId;
    std::optional<std::string> userId;

    Skill() = default;
    // Parameters follow the declaration order of the members, which is also the order C++
    // initialises them in, whatever order the initialiser list uses.
    Skill(std::string id, std::optional<std::string> name, std::optional<std::string> description,
          std::optional<std::string> category, std::optional<std::string> version, std::optional<std::string> body,
          std::optional<foundation::Date> createdAt, std::optional<foundation::Date> updatedAt,
          std::optional<std::string> skillType, std::optional<std::string> organizationId,
          std::optional<std::string> userId)
        : id(std::move(id)),
          name(std::move(name)),
          description(std::move(description)),
          category(std::move(category)),
          version(std::move(version)),
          body(std::move(body)),
          createdAt(createdAt),
          updatedAt(updatedAt),
          skillType(std::move(skillType)),
          organizationId(std::move(organizationId)),
          userId(std::move(userId)) {}

    // Each entry holds a pointer to a member, not a value, so one list serves every Skill object.
    static constexpr auto fields() {
        using vccommon::field;
        using R = Skill;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("description", "description", &R::description),
            field("category", "category", &R::category),
            field("version", "version", &R::version),
            field("body", "body", &R::body),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("skill_type", "skillType", &R::skillType),
            field("organization_id", "organizationId", &R::organizationId),
            field("user_id", "userId", &R::userId),
        };
    }
};

}  // namespace Agent
