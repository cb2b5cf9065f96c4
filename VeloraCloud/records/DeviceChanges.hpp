#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Foundation/UUID.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// What of this device's record differs from the stored one.
class DeviceChanging {
public:
    virtual ~DeviceChanging() = default;
    // The device record with its identifier and only the values that
    // changed; none when there is no device identifier. Never throws.
    virtual std::optional<VelUserCore::Device> changes() const = 0;
};

// Builds the current device record (its region and language settings, kind,
// name, system, model, advertising identifier and store country, none of
// them ever empty) and compares it with the stored row of this device.
// Keeps no state beyond its sources.
class DeviceChanges final : public DeviceChanging {
public:
    using Text = std::function<std::string()>;

    // The advertising identifier sent from an app extension.
    static constexpr char zeroAdvertisingIdentifier[] = "00000000-0000-0000-0000-000000000000";

    // Each source with its default; a test replaces those it needs.
    struct Sources {
        // The stored row of this device; may throw, which counts as none.
        std::function<std::optional<VelUserCore::Device>()> getLatestUpsertRecord = defaultLatestUpsertRecord;
        // The device identifier; the flag asks the store to create one when none is stored.
        std::function<std::optional<foundation::UUID>(bool createIfMissing)> getDeviceID = defaultDeviceID;
        Text getDeviceCountry = defaultDeviceCountry;
        Text getDeviceLanguage = defaultDeviceLanguage;
        Text getDeviceType = defaultDeviceType;
        Text getDeviceName = defaultDeviceName;
        Text getOSType = defaultOSType;
        Text getOSVersion = defaultOSVersion;
        Text getDeviceModel = defaultDeviceModel;
        Text getAppleIDFA = defaultAppleIDFA;
        Text getAppleStoreCountry = defaultAppleStoreCountry;
    };

    DeviceChanges() = default;
    explicit DeviceChanges(Sources sources) : sources_(std::move(sources)) {}

    // Asks for the identifier without creating one.
    std::optional<VelUserCore::Device> changes() const override;

    // The stored device row whose identifier is the device identifier,
    // ignoring letter case; none without an identifier or such a row.
    static std::optional<VelUserCore::Device> defaultLatestUpsertRecord();
    static std::optional<foundation::UUID> defaultDeviceID(bool createIfMissing);
    // The region of the user's locale; "unknown" when it names none.
    static std::string defaultDeviceCountry();
    static std::string defaultDeviceLanguage();
    static std::string defaultDeviceType();
    static std::string defaultDeviceName();
    static std::string defaultOSType();
    static std::string defaultOSVersion();
    // The machine's hardware name.
    static std::string defaultDeviceModel();
    // The zero identifier inside an app extension, else what the system hands
    // out, in its standard text form; the tracking status is not consulted.
    static std::string defaultAppleIDFA();
    // The storefront's country code; "unknown" without a storefront.
    static std::string defaultAppleStoreCountry();

private:
    Sources sources_;
};

}  // namespace vc
