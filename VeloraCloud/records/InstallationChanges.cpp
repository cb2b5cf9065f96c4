/*
 * Collects this installation's identifiers from replaceable sources into one record, then reduces
 * it to what differs from the newest stored row. The identifier comes first, since it both gates
 * the work and selects the row. The default sources read the shared value collection, the app
 * bundle, the platform's device services and the local database at the moment of the call, so a
 * record reflects values set since the previous attempt.
 */
#include "VeloraCloud/records/InstallationChanges.hpp"

#include "DeviceServices/ATTrackingManager.hpp"
#include "DeviceServices/UIDevice.hpp"
#include "Foundation/Bundle.hpp"
#include "VelModels/ReadMode.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloud/records/ChangedFields.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"

namespace vc {

std::optional<VelUserCore::Installation> InstallationChanges::changes() const {
    const auto identifier = sources_.getInstallationID();
    // Returning here means neither the other sources nor the database are touched when there is no
    // identifier to look a row up by.
    if (!identifier) {
        return std::nullopt;
    }
    VelUserCore::Installation current;
    // The same lower-case text goes into the record and into the row lookup below, so the two must
    // stay in one form.
    current.id = identifier->lowercasedString();
    current.velUserId = sources_.getVelUserID();
    current.appVersion = sources_.getAppVersion();
    current.appleAppID = sources_.getAppleAppID();
    current.appleDeviceTokenAPNS = sources_.getAppleDeviceTokenAPNS();
    current.appleATTConsent = sources_.getAppleATTConsent();
    current.appleIDFV = sources_.getAppleIDFV();
    current.adjustID = sources_.getAdjustID();
    current.oneSignalID = sources_.getOneSignalID();
    current.oneSignalUserID = sources_.getOneSignalUserID();
    current.firebaseAppInstanceID = sources_.getFirebaseAppInstanceID();
    current.onesignalSubscriptionId = sources_.getOneSignalSubscriptionID();

    std::optional<VelUserCore::Installation> stored;
    // A throw leaves `stored` empty, so the comparison proceeds as if no row had ever been saved.
    try {
        stored = sources_.getLatestUpsertRecord(current.id);
    } catch (...) {
        // An unreadable table sends every known value, which is never wrong.
    }
    return changedFields(current, stored);
}

// Status 3 gives "authorized", while 4 or above falls through to the default text instead of
// failing.
std::string InstallationChanges::trackingConsentText(std::uint32_t status) {
    switch (status) {
        case 0: return "notDetermined";
        case 1: return "restricted";
        case 2: return "denied";
        case 3: return "authorized";
        default: return velmodels::String::unknown;
    }
}

std::optional<VelUserCore::Installation> InstallationChanges::defaultLatestUpsertRecord(const std::string& id) {
    // The rows are filtered in memory after the read. A database error is left to propagate,
    // because changes() catches it.
    return newestRowWithId(VelDatabase::shared().read<VelUserCore::Installation>(velmodels::ReadMode::local), id);
}

std::optional<foundation::UUID> InstallationChanges::defaultInstallationID() {
    return InstallationID::getInstallationID();
}

std::optional<std::string> InstallationChanges::defaultVelUserID() {
    return InstallationValueCollection::shared().velUserID();
}
std::optional<std::int64_t> InstallationChanges::defaultAppleAppID() {
    // Unlike the neighbouring text values, this one is not stored, so it is none after a restart
    // until the host sets it again.
    return InstallationValueCollection::shared().appleAppID();
}
std::optional<std::string> InstallationChanges::defaultAppleDeviceTokenAPNS() {
    return InstallationValueCollection::shared().appleDeviceTokenAPNS();
}
std::optional<std::string> InstallationChanges::defaultAdjustID() {
    return InstallationValueCollection::shared().adjustID();
}
std::optional<std::string> InstallationChanges::defaultOneSignalID() {
    return InstallationValueCollection::shared().oneSignalID();
}
std::optional<std::string> InstallationChanges::defaultOneSignalUserID() {
    return InstallationValueCollection::shared().oneSignalUserID();
}
std::optional<std::string> InstallationChanges::defaultFirebaseAppInstanceID() {
    return InstallationValueCollection::shared().firebaseAppInstanceID();
}
std::optional<std::string> InstallationChanges::defaultOneSignalSubscriptionID() {
    return InstallationValueCollection::shared().oneSignalSubscriptionID();
}

std::optional<std::string> InstallationChanges::defaultAppVersion() { return foundation::Bundle::main().shortVersion(); }

std::optional<std::string> InstallationChanges::defaultAppleATTConsent() {
    // The result is never none: even an unrecognised status yields a text, so consent takes part
    // in every comparison.
    return trackingConsentText(deviceservices::ATTrackingManager::shared().trackingAuthorizationStatus.get());
}

std::optional<std::string> InstallationChanges::defaultAppleIDFV() {
    const auto identifier = deviceservices::UIDevice::current().identifierForVendor.get();
    // Kept in upper case, unlike the installation identifier, which changes() lowers.
    return identifier ? std::optional(identifier->uuidString()) : std::nullopt;
}

}  // namespace vc
