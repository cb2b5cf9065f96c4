#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/UUID.hpp"
#include "VeloraCloud/models/Installation.hpp"

namespace vc {

// What of this installation's record differs from the stored one.
class InstallationChanging {
public:
    virtual ~InstallationChanging() = default;
    // The installation record with its identifier and only the fields that
    // changed; none when there is no installation identifier. Never throws.
    virtual std::optional<VelUserCore::Installation> changes() const = 0;
};

// Builds the current installation record from its sources and compares it
// with the newest stored row of the same identifier. Keeps no state beyond
// its sources; the upserter builds one for every attempt.
class InstallationChanges final : public InstallationChanging {
public:
    template <typename T>
    using Source = std::function<T()>;

    // Each source with its default; a test replaces those it needs.
    struct Sources {
        // The stored row to compare with, for the installation identifier
        // given in lower case; may throw, which counts as none.
        std::function<std::optional<VelUserCore::Installation>(const std::string& id)> getLatestUpsertRecord =
            defaultLatestUpsertRecord;
        Source<std::optional<foundation::UUID>> getInstallationID = defaultInstallationID;
        Source<std::optional<std::string>> getVelUserID = defaultVelUserID;
        Source<std::optional<std::string>> getAppVersion = defaultAppVersion;
        Source<std::optional<std::int64_t>> getAppleAppID = defaultAppleAppID;
        Source<std::optional<std::string>> getAppleDeviceTokenAPNS = defaultAppleDeviceTokenAPNS;
        Source<std::optional<std::string>> getAppleATTConsent = defaultAppleATTConsent;
        Source<std::optional<std::string>> getAppleIDFV = defaultAppleIDFV;
        Source<std::optional<std::string>> getAdjustID = defaultAdjustID;
        Source<std::optional<std::string>> getOneSignalID = defaultOneSignalID;
        Source<std::optional<std::string>> getOneSignalUserID = defaultOneSignalUserID;
        Source<std::optional<std::string>> getFirebaseAppInstanceID = defaultFirebaseAppInstanceID;
        Source<std::optional<std::string>> getOneSignalSubscriptionID = defaultOneSignalSubscriptionID;
    };

    InstallationChanges() = default;
    explicit InstallationChanges(Sources sources) : sources_(std::move(sources)) {}

    std::optional<VelUserCore::Installation> changes() const override;

    // The tracking status's raw value as the record keeps it: "notDetermined",
    // "restricted", "denied", "authorized"; "unknown" for any other value.
    static std::string trackingConsentText(std::uint32_t status);

    // Every stored installation row, read from the local database, then the
    // newest of those with `id`.
    static std::optional<VelUserCore::Installation> defaultLatestUpsertRecord(const std::string& id);
    static std::optional<foundation::UUID> defaultInstallationID();
    // The values the host handed to the installation value collection.
    static std::optional<std::string> defaultVelUserID();
    static std::optional<std::int64_t> defaultAppleAppID();
    static std::optional<std::string> defaultAppleDeviceTokenAPNS();
    static std::optional<std::string> defaultAdjustID();
    static std::optional<std::string> defaultOneSignalID();
    static std::optional<std::string> defaultOneSignalUserID();
    static std::optional<std::string> defaultFirebaseAppInstanceID();
    static std::optional<std::string> defaultOneSignalSubscriptionID();
    // The host app's marketing version.
    static std::optional<std::string> defaultAppVersion();
    // The tracking status of this moment, never asking the user.
    static std::optional<std::string> defaultAppleATTConsent();
    // The vendor identifier in its standard (upper-case) text form.
    static std::optional<std::string> defaultAppleIDFV();

private:
    Sources sources_;
};

}  // namespace vc
