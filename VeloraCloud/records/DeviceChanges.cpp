/*
 * Collects the current values of this device from replaceable sources, reads the stored row and
 * keeps only what differs. changes() first needs an identifier, then fills a whole record, and
 * leaves the comparison to changedFields(). The static functions below are the sources used when
 * no others are supplied; they ask the system, the device identifier recorder and the database at
 * each call, so nothing is cached here.
 */
#include "VeloraCloud/records/DeviceChanges.hpp"

#include "DeviceServices/ASIdentifierManager.hpp"
#include "DeviceServices/Locale.hpp"
#include "DeviceServices/Storefront.hpp"
#include "DeviceServices/UIDevice.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/records/ChangedFields.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/DeviceLanguage.hpp"
#include "VeloraCloudCore/VelOSType.hpp"

namespace vc {

namespace {

constexpr int deviceIDRetryCount = 3;

}  // namespace

std::optional<VelUserCore::Device> DeviceChanges::changes() const {
    // Passes false so that merely looking for changes does not ask for a new device identifier,
    // and without one returns before the other sources are called.
    const auto identifier = sources_.getDeviceID(false);
    if (!identifier) {
        return std::nullopt;
    }
    VelUserCore::Device current;
    current.id = identifier->lowercasedString();
    current.deviceCountry = sources_.getDeviceCountry();
    current.deviceLanguage = sources_.getDeviceLanguage();
    current.deviceType = sources_.getDeviceType();
    current.deviceName = sources_.getDeviceName();
    current.osType = sources_.getOSType();
    current.osVersion = sources_.getOSVersion();
    current.deviceModel = sources_.getDeviceModel();
    current.appleIdfa = sources_.getAppleIDFA();
    current.appleStoreCountry = sources_.getAppleStoreCountry();

    std::optional<VelUserCore::Device> stored;
    try {
        stored = sources_.getLatestUpsertRecord();
    } catch (...) {
        // An unreadable table sends every value, which is never wrong.
    }
    // With a stored name "A" and system version "17.0", a current "A" and "17.1" add only the
    // version to the identifier, provided the other fields match.
    return changedFields(current, stored);
}

std::optional<VelUserCore::Device> DeviceChanges::defaultLatestUpsertRecord() {
    return VelDatabase::shared().getCurrentDevices(
        [](bool) { return vccore::DeviceIDRecorder::shared().getValue(deviceIDRetryCount); });
}

std::optional<foundation::UUID> DeviceChanges::defaultDeviceID(bool createIfMissing) {
    return vccore::DeviceIDRecorder::shared().getValue(deviceIDRetryCount, createIfMissing);
}

std::string DeviceChanges::defaultDeviceCountry() {
    // The fallback is a value like any other to the comparison: a stored "DE" followed by a locale
    // without a region makes the country count as changed.
    return deviceservices::Locale::current().regionCode.get().value_or(velmodels::String::unknown);
}

std::string DeviceChanges::defaultDeviceLanguage() { return vccore::getDeviceLanguage(); }

std::string DeviceChanges::defaultDeviceType() { return deviceservices::UIDevice::current().model.get(); }

std::string DeviceChanges::defaultDeviceName() { return deviceservices::UIDevice::current().name.get(); }

std::string DeviceChanges::defaultOSType() { return vccore::description(vccore::currentOSType); }

std::string DeviceChanges::defaultOSVersion() { return vccore::getOSVersion(); }

std::string DeviceChanges::defaultDeviceModel() { return vccore::deviceCode(vccore::currentOSType); }

std::string DeviceChanges::defaultAppleIDFA() {
    // Checked first, so an extension does not touch the advertising identifier manager here.
    if (vccore::Constants::isAppExtension()) {
        return zeroAdvertisingIdentifier;
    }
    return deviceservices::ASIdentifierManager::shared().advertisingIdentifier.get().uuidString();
}

std::string DeviceChanges::defaultAppleStoreCountry() {
    return deviceservices::Storefront::current().countryCode.get().value_or(velmodels::String::unknown);
}

}  // namespace vc
