/*
 * Assembles the current attribution record from one source function per value, fetches the stored
 * row for the same id and passes both to changedFields for the result. With the default sources,
 * the id comes from the shared recorder, the other values from the shared value collection and the
 * stored row from a local database read. Nothing is kept between calls, so each call asks its
 * sources again.
 */
#include "VeloraCloud/records/AttributionChanges.hpp"

#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/ChangedFields.hpp"

namespace vc {

std::optional<VelUserCore::MediaSourceAttribution> AttributionChanges::changes() const {
    const auto identifier = sources_.getAttributionID();
    // Without an id there is no row to compare with, so the remaining sources are not even asked.
    if (!identifier) {
        return std::nullopt;
    }
    VelUserCore::MediaSourceAttribution current;
    // The same lower-case text is the record's id and the key of the lookup below, so both use one
    // spelling.
    current.id = identifier->lowercasedString();
    current.trackerToken = sources_.getTrackerToken();
    current.trackerName = sources_.getTrackerName();
    current.network = sources_.getNetwork();
    current.campaign = sources_.getCampaign();
    current.adGroup = sources_.getAdGroup();
    current.creative = sources_.getCreative();
    current.clickLabel = sources_.getClickLabel();
    current.costType = sources_.getCostType();
    current.costAmount = sources_.getCostAmount();
    current.costCurrency = sources_.getCostCurrency();
    current.adid = sources_.getAdid();

    // Stays empty when no row is found and also when the read throws, so changedFields treats the
    // two cases alike.
    std::optional<VelUserCore::MediaSourceAttribution> stored;
    try {
        stored = sources_.getLatestUpsertRecord(current.id);
    } catch (...) {
        // An unreadable table sends every known value, which is never wrong.
    }
    return changedFields(current, stored);
}

std::optional<VelUserCore::MediaSourceAttribution> AttributionChanges::defaultLatestUpsertRecord(
    const std::string& id) {
    return newestRowWithId(
        VelDatabase::shared().read<VelUserCore::MediaSourceAttribution>(velmodels::ReadMode::local), id);
}

std::optional<foundation::UUID> AttributionChanges::defaultAttributionID() {
    return AttributionIDRecorder::shared().getValue(0);
}

// Like the getters below, this asks the collection at every call and keeps no copy.
std::optional<std::string> AttributionChanges::defaultTrackerToken() {
    return AttributionValueCollection::shared().trackerToken();
}
std::optional<std::string> AttributionChanges::defaultTrackerName() {
    return AttributionValueCollection::shared().trackerName();
}
std::optional<std::string> AttributionChanges::defaultNetwork() { return AttributionValueCollection::shared().network(); }
std::optional<std::string> AttributionChanges::defaultCampaign() {
    return AttributionValueCollection::shared().campaign();
}
std::optional<std::string> AttributionChanges::defaultAdGroup() { return AttributionValueCollection::shared().adGroup(); }
std::optional<std::string> AttributionChanges::defaultCreative() {
    return AttributionValueCollection::shared().creative();
}
std::optional<std::string> AttributionChanges::defaultClickLabel() {
    return AttributionValueCollection::shared().clickLabel();
}
std::optional<std::string> AttributionChanges::defaultCostType() {
    return AttributionValueCollection::shared().costType();
}
std::optional<foundation::Decimal> AttributionChanges::defaultCostAmount() {
    return AttributionValueCollection::shared().costAmount();
}
std::optional<std::string> AttributionChanges::defaultCostCurrency() {
    return AttributionValueCollection::shared().costCurrency();
}
std::optional<std::string> AttributionChanges::defaultAdid() { return AttributionValueCollection::shared().adid(); }

}  // namespace vc
