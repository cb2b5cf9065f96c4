#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Foundation/Decimal.hpp"
#include "Foundation/UUID.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"

namespace vc {

// What of this installation's attribution record differs from the stored one.
class AttributionChanging {
public:
    virtual ~AttributionChanging() = default;
    // The attribution record with its identifier and only the fields that
    // changed; none when there is no attribution identifier. Never throws.
    virtual std::optional<VelUserCore::MediaSourceAttribution> changes() const = 0;
};

// Builds the current attribution record from the attribution value
// collection and compares it with the newest stored row of the same
// identifier. Keeps no state beyond its sources.
class AttributionChanges final : public AttributionChanging {
public:
    using Text = std::function<std::optional<std::string>()>;

    // Each source with its default; a test replaces those it needs.
    struct Sources {
        // The stored row to compare with, for the attribution identifier
        // given in lower case; may throw, which counts as none.
        std::function<std::optional<VelUserCore::MediaSourceAttribution>(const std::string& id)>
            getLatestUpsertRecord = defaultLatestUpsertRecord;
        std::function<std::optional<foundation::UUID>()> getAttributionID = defaultAttributionID;
        Text getTrackerToken = defaultTrackerToken;
        Text getTrackerName = defaultTrackerName;
        Text getNetwork = defaultNetwork;
        Text getCampaign = defaultCampaign;
        Text getAdGroup = defaultAdGroup;
        Text getCreative = defaultCreative;
        Text getClickLabel = defaultClickLabel;
        Text getCostType = defaultCostType;
        std::function<std::optional<foundation::Decimal>()> getCostAmount = defaultCostAmount;
        Text getCostCurrency = defaultCostCurrency;
        Text getAdid = defaultAdid;
    };

    AttributionChanges() = default;
    explicit AttributionChanges(Sources sources) : sources_(std::move(sources)) {}

    std::optional<VelUserCore::MediaSourceAttribution> changes() const override;

    // Every stored attribution row, read from the local database, then the
    // newest of those with `id`.
    static std::optional<VelUserCore::MediaSourceAttribution> defaultLatestUpsertRecord(const std::string& id);
    // The attribution identifier recorder's value, created on first use.
    static std::optional<foundation::UUID> defaultAttributionID();
    // The values the host handed to the attribution value collection.
    static std::optional<std::string> defaultTrackerToken();
    static std::optional<std::string> defaultTrackerName();
    static std::optional<std::string> defaultNetwork();
    static std::optional<std::string> defaultCampaign();
    static std::optional<std::string> defaultAdGroup();
    static std::optional<std::string> defaultCreative();
    static std::optional<std::string> defaultClickLabel();
    static std::optional<std::string> defaultCostType();
    static std::optional<foundation::Decimal> defaultCostAmount();
    static std::optional<std::string> defaultCostCurrency();
    static std::optional<std::string> defaultAdid();

private:
    Sources sources_;
};

}  // namespace vc
