/*
 * Maps each attribution value to a store key and reads or writes it straight through to a store,
 * one for texts and one for decimals. The text accessors all go through text() and setText(),
 * while the cost amount calls the same two helpers on its own store. After a write, setText()
 * schedules a signal on updates_ when its caller asks for one, which the tracker token and adid
 * setters do. Because the write comes before the scheduling, a listener that reads back on the
 * signal finds what was written.
 */
#include "VeloraCloud/records/AttributionValueCollection.hpp"

#include <utility>

#include "VelModels/Strings.hpp"
#include "VeloraCloud/records/EncryptedValueStore.hpp"
#include "VeloraCloud/records/LocalStores.hpp"
#include "VeloraCloud/records/StoredValueAccess.hpp"

namespace vc {

namespace {

// Shared by the reads and writes of both stores, so a failure names the same class and the same
// get or set event whichever store it came from; only the channel is chosen per call.
constexpr StoreFailureReporting reporting{
    "AttributionValueCollection",
    velmodels::String::attributionCollectionGet,
    velmodels::String::attributionCollectionSet,
};

using Channel = StoreFailureReporting::Channel;

// Called for texts and for amounts, so by default both stores sit on attributionValueStorage.
// Their keys must therefore stay distinct, as a shared key could let a text and a decimal claim
// the same entry.
template <typename T>
std::shared_ptr<ValueStoring<T>> orProcessStore(std::shared_ptr<ValueStoring<T>> store) {
    if (store) {
        return store;
    }
    return std::make_shared<EncryptedValueStore<T>>(attributionValueStorage);
}

}  // namespace

AttributionValueCollecting& AttributionValueCollection::shared() {
    static AttributionValueCollection* collection = new AttributionValueCollection();
    return *collection;
}

AttributionValueCollection::AttributionValueCollection() : AttributionValueCollection(Options{}) {}

AttributionValueCollection::AttributionValueCollection(Options options)
    : texts_(orProcessStore(std::move(options.texts))),
      amounts_(orProcessStore(std::move(options.amounts))),
      updates_("com.velora.AttributionValueCollection.send", std::move(options.clock), options.signalDelay) {}

std::optional<std::string> AttributionValueCollection::text(const char* key) const {
    return readStoredValue(*texts_, key, reporting, Channel::trackError);
}

void AttributionValueCollection::setText(const char* key, const std::optional<std::string>& value,
                                         Signals signals) {
    writeStoredValue(*texts_, key, value, reporting, Channel::trackError);
    if (signals == Signals::yes) {
        updates_.schedule();
    }
}

std::optional<std::string> AttributionValueCollection::trackerToken() const { return text(StoreKey::trackerToken); }
void AttributionValueCollection::setTrackerToken(const std::optional<std::string>& value) {
    setText(StoreKey::trackerToken, value, Signals::yes);
}

std::optional<std::string> AttributionValueCollection::trackerName() const { return text(StoreKey::trackerName); }
void AttributionValueCollection::setTrackerName(const std::optional<std::string>& value) {
    // Silent: a new name waits for the next signal to reach listeners. A host that sets the name,
    // then the network, then adid schedules one signal, and a listener woken by it can read all
    // three.
    setText(StoreKey::trackerName, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::network() const { return text(StoreKey::network); }
void AttributionValueCollection::setNetwork(const std::optional<std::string>& value) {
    setText(StoreKey::network, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::campaign() const { return text(StoreKey::campaign); }
void AttributionValueCollection::setCampaign(const std::optional<std::string>& value) {
    setText(StoreKey::campaign, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::adGroup() const { return text(StoreKey::adGroup); }
void AttributionValueCollection::setAdGroup(const std::optional<std::string>& value) {
    setText(StoreKey::adGroup, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::creative() const { return text(StoreKey::creative); }
void AttributionValueCollection::setCreative(const std::optional<std::string>& value) {
    setText(StoreKey::creative, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::clickLabel() const { return text(StoreKey::clickLabel); }
void AttributionValueCollection::setClickLabel(const std::optional<std::string>& value) {
    setText(StoreKey::clickLabel, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::costType() const { return text(StoreKey::costType); }
void AttributionValueCollection::setCostType(const std::optional<std::string>& value) {
    setText(StoreKey::costType, value, Signals::no);
}

std::optional<foundation::Decimal> AttributionValueCollection::costAmount() const {
    return readStoredValue(*amounts_, StoreKey::costAmount, reporting, Channel::trackEvent);
}
// Bypasses setText(), so a new amount schedules nothing and, like the silent texts, is picked up
// by whoever reads next.
void AttributionValueCollection::setCostAmount(const std::optional<foundation::Decimal>& value) {
    writeStoredValue(*amounts_, StoreKey::costAmount, value, reporting, Channel::trackEvent);
}

std::optional<std::string> AttributionValueCollection::costCurrency() const { return text(StoreKey::costCurrency); }
void AttributionValueCollection::setCostCurrency(const std::optional<std::string>& value) {
    setText(StoreKey::costCurrency, value, Signals::no);
}

std::optional<std::string> AttributionValueCollection::adid() const { return text(StoreKey::adid); }
void AttributionValueCollection::setAdid(const std::optional<std::string>& value) {
    setText(StoreKey::adid, value, Signals::yes);
}

}  // namespace vc
