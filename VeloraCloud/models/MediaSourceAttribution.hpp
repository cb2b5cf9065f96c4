/*
 * Defines a record as plain data members plus a compile-time table that ties them to their names.
 * Code that walks the table can handle a record without naming its members. The update date is the
 * exception: it has an entry in the table but no member behind it, so there is nothing to set.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "Foundation/Decimal.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace VelUserCore {

// The marketing attribution of an installation, as the attribution provider
// reported it: tracker, network, campaign, ad group, creative and the cost.
struct MediaSourceAttribution : vccommon::DatabaseRecord<MediaSourceAttribution> {
    static constexpr std::string_view typeName = "MediaSourceAttribution";
    static constexpr std::string_view schemaName = "vel_user_core";

    // The one member that is not optional: a default-constructed record has an empty id, while the
    // other members start as nullopt.
    std::string id;
    std::optional<foundation::Date> createdAt;
    std::optional<std::string> installationId;
    std::optional<std::string> trackerToken;
    std::optional<std::string> trackerName;
    std::optional<std::string> network;
    std::optional<std::string> campaign;
    std::optional<std::string> adGroup;
    std::optional<std::string> creative;
    std::optional<std::string> clickLabel;
    std::optional<std::string> costType;
    // A decimal type holds amounts such as 0.10 exactly, which a binary double cannot. The amount
    // and costCurrency are separate optionals, so either may be present without the other; check
    // both before showing a price.
    std::optional<foundation::Decimal> costAmount;
    std::optional<std::string> costCurrency;
    std::optional<std::string> adid;

    // As for installations, the backend keeps the update date; a record never carries one.
    std::optional<foundation::Date> updatedAt() const { return std::nullopt; }

    // The tuple is written by hand, so a new member must be added here as well. One that is left
    // out still compiles, but code that walks the tuple never sees it.
    static constexpr auto fields() {
        using vccommon::field;
        using R = MediaSourceAttribution;
        // Each entry gives the snake_case name, then the camelCase name, then the member:
        // "ad_group" and "adGroup" both lead to adGroup. A swap of two members of the same type
        // would compile and silently exchange their values.
        return std::tuple{
            field("id", "id", &R::id),
            field("created_at", "createdAt", &R::createdAt),
            field("installation_id", "installationId", &R::installationId),
            field("tracker_token", "trackerToken", &R::trackerToken),
            field("tracker_name", "trackerName", &R::trackerName),
            field("network", "network", &R::network),
            field("campaign", "campaign", &R::campaign),
            field("ad_group", "adGroup", &R::adGroup),
            field("creative", "creative", &R::creative),
            field("click_label", "clickLabel", &R::clickLabel),
            field("cost_type", "costType", &R::costType),
            field("cost_amount", "costAmount", &R::costAmount),
            field("cost_currency", "costCurrency", &R::costCurrency),
            field("adid", "adid", &R::adid),
            vccommon::alwaysEmptyDate("updated_at", "updatedAt"),
        };
    }
};

}  // namespace VelUserCore
