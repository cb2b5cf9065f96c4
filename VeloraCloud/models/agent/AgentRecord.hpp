#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// The rule for "skill_ids" and "connector_slugs": the backend sends a list of
// texts, while a local row and the record hold one text. A list becomes its
// compact JSON array text ("/" written as "\/"), a text stays as it is, a
// missing key or null is none; anything else fails with the text's type error.
void decodeListOrText(const vccommon::JSONDecodingContext& context, std::string_view column,
                      std::optional<std::string>& member);

// One agent, owned by an organisation or a user: what it is told, the feature
// engine that runs it, the skills and connectors it may use, its visibility
// and whether it is active.
struct AgentRecord : vccommon::DatabaseRecord<AgentRecord> {
    static constexpr std::string_view typeName = "AgentRecord";
    static constexpr std::string_view schemaName = "agent";
    static constexpr std::string_view declaredTableName = "agents";

    std::string id;
    std::optional<std::string> organizationId;
    std::optional<std::string> userId;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> instructions;
    std::optional<std::string> featureEngineId;
    std::optional<std::string> thinkingEffort;
    std::optional<std::string> skillIds;
    std::optional<std::string> connectorSlugs;
    std::optional<std::string> visibility;
    std::optional<bool> isActive;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::decodedBy;
        using vccommon::field;
        using R = AgentRecord;
        return std::tuple{
            field("id", "id", &R::id),
            field("organization_id", "organizationId", &R::organizationId),
            field("user_id", "userId", &R::userId),
            field("name", "name", &R::name),
            field("description", "description", &R::description),
            field("instructions", "instructions", &R::instructions),
            field("feature_engine_id", "featureEngineId", &R::featureEngineId),
            field("thinking_effort", "thinkingEffort", &R::thinkingEffort),
            decodedBy(field("skill_ids", "skillIds", &R::skillIds), &decodeListOrText),
            decodedBy(field("connector_slugs", "connectorSlugs", &R::connectorSlugs), &decodeListOrText),
            field("visibility", "visibility", &R::visibility),
            field("is_active", "isActive", &R::isActive),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
