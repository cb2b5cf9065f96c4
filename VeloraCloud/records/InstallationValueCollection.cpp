/*
 * Serves eight text values from a key-value store and one number from memory. The text accessors
 * funnel into text() and setText(), which apply the shared failure reporting, and each setter
 * chooses whether its write also schedules the update signal. That signal is what prompts a
 * subscriber such as the upserter to gather values again, so a silent setter's value waits for a
 * run started by something else.
 */
#include "VeloraCloud/records/InstallationValueCollection.hpp"

#include <utility>

#include "VelModels/Strings.hpp"
#include "VeloraCloud/records/EncryptedValueStore.hpp"
#include "VeloraCloud/records/LocalStores.hpp"
#include "VeloraCloud/records/StoredValueAccess.hpp"

namespace vc {

namespace {

// Shared by reads and writes, so a failure is reported under the get or set event of this one
// collection.
constexpr StoreFailureReporting reporting{
    "InstallationValueCollection",
    velmodels::String::installationCollectionGet,
    velmodels::String::installationCollectionSet,
};

using Channel = StoreFailureReporting::Channel;

}  // namespace

InstallationValueCollecting& InstallationValueCollection::shared() {
    static InstallationValueCollection* collection = new InstallationValueCollection();
    return *collection;
}

InstallationValueCollection::InstallationValueCollection() : InstallationValueCollection(Options{}) {}

// The default store receives a way to reach the storage, not an opened one, so a storage that
// cannot be opened fails single operations and not this construction.
InstallationValueCollection::InstallationValueCollection(Options options)
    : texts_(options.texts ? std::move(options.texts)
                           : std::make_shared<EncryptedValueStore<std::string>>(installationValueStorage)),
      updates_("com.velora.InstallationValueCollection.send", std::move(options.clock), options.signalDelay) {}

std::optional<std::string> InstallationValueCollection::text(const char* key) const {
    return readStoredValue(*texts_, key, reporting, Channel::trackError);
}

void InstallationValueCollection::setText(const char* key, const std::optional<std::string>& value,
                                          Signals signals) {
    // The write must come before the signal: a subscriber reads the values back when signalled,
    // and the reverse order could let it find the old one.
    writeStoredValue(*texts_, key, value, reporting, Channel::trackError);
    if (signals == Signals::yes) {
        updates_.schedule();
    }
}

// Assigns directly, so none erases the number here, whereas none passed to a text setter keeps
// what is stored. No signal is scheduled either.
void InstallationValueCollection::setAppleAppID(std::optional<std::int64_t> value) {
    std::lock_guard lock(appleAppIDMutex_);
    appleAppID_ = value;
}

std::optional<std::int64_t> InstallationValueCollection::appleAppID() const {
    // The lock covers the copy into the return value, so a concurrent set is seen either wholly or
    // not at all.
    std::lock_guard lock(appleAppIDMutex_);
    return appleAppID_;
}

std::optional<std::string> InstallationValueCollection::velUserID() const { return text(StoreKey::velUserID); }
// Silent: a new user identifier starts no run by itself and is picked up when the changes are next
// gathered.
void InstallationValueCollection::setVelUserID(const std::optional<std::string>& value) {
    setText(StoreKey::velUserID, value, Signals::no);
}

std::optional<std::string> InstallationValueCollection::appleDeviceTokenAPNS() const {
    return text(StoreKey::appleDeviceTokenAPNS);
}
void InstallationValueCollection::setAppleDeviceTokenAPNS(const std::optional<std::string>& value) {
    // Signals, so a token arriving long after launch reaches subscribers without a further call
    // from the host.
    setText(StoreKey::appleDeviceTokenAPNS, value, Signals::yes);
}

std::optional<std::string> InstallationValueCollection::adjustID() const { return text(StoreKey::adjustID); }
void InstallationValueCollection::setAdjustID(const std::optional<std::string>& value) {
    setText(StoreKey::adjustID, value, Signals::yes);
}

std::optional<std::string> InstallationValueCollection::oneSignalID() const { return text(StoreKey::oneSignalID); }
void InstallationValueCollection::setOneSignalID(const std::optional<std::string>& value) {
    setText(StoreKey::oneSignalID, value, Signals::no);
}

std::optional<std::string> InstallationValueCollection::oneSignalUserID() const {
    return text(StoreKey::oneSignalUserID);
}
void InstallationValueCollection::setOneSignalUserID(const std::optional<std::string>& value) {
    setText(StoreKey::oneSignalUserID, value, Signals::no);
}

std::optional<std::string> InstallationValueCollection::firebaseAppInstanceID() const {
    return text(StoreKey::firebaseAppInstanceID);
}
void InstallationValueCollection::setFirebaseAppInstanceID(const std::optional<std::string>& value) {
    setText(StoreKey::firebaseAppInstanceID, value, Signals::no);
}

std::optional<std::string> InstallationValueCollection::amplitudeID() const { return text(StoreKey::amplitudeID); }
void InstallationValueCollection::setAmplitudeID(const std::optional<std::string>& value) {
    setText(StoreKey::amplitudeID, value, Signals::yes);
}

std::optional<std::string> InstallationValueCollection::oneSignalSubscriptionID() const {
    return text(StoreKey::oneSignalSubscriptionID);
}
// Silent like the other two OneSignal setters, so setting all three in a row schedules nothing;
// send() can follow to ask for one signal covering them.
void InstallationValueCollection::setOneSignalSubscriptionID(const std::optional<std::string>& value) {
    setText(StoreKey::oneSignalSubscriptionID, value, Signals::no);
}

}  // namespace vc
