#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace VelUserCore {

// One installation of the host app on one device, with the identifiers that
// the platform and outside services issued for it. The device upsert sends
// the fields that changed since the stored row.
struct Installation : vccommon::DatabaseRecord<Installation> {
    static constexpr std::string_view typeName = "Installation";
    static constexpr std::string_view schemaName = "vel_user_core";

    std::string id;
    std::optional<foundation::Date> createdAt;
    std::optional<std::string> velUserId;
    std::optional<std::string> appVersion;
    std::optional<std::int64_t> appleAppID;
    std::optional<std::string> appleDeviceTokenAPNS;
    std::optional<std::string> appleATTConsent;
    std::optional<std::string> appleIDFV;
    std::optional<std::string> adjustID;
    std::optional<std::string> oneSignalID;
    std::optional<std::string> oneSignalUserID;
    std::optional<std::string> firebaseAppInstanceID;
    std::optional<std::string> amplitudeId;
    std::optional<std::string> onesignalSubscriptionId;

    // The backend keeps the update date of these rows itself; a record never
    // carries one, so neither a local row nor an upsert receives one from it.
    std::optional<foundation::Date> updatedAt() const { return std::nullopt; }

    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{
            field("id", "id", &Installation::id),
            field("created_at", "createdAt", &Installation::createdAt),
            field("vel_user_id", "velUserId", &Installation::velUserId),
            field("app_version", "appVersion", &Installation::appVersion),
            field("apple_app_id", "appleAppID", &Installation::appleAppID),
            field("apple_device_token_apns", "appleDeviceTokenAPNS", &Installation::appleDeviceTokenAPNS),
            field("apple_att_consent", "appleATTConsent", &Installation::appleATTConsent),
            field("apple_idfv", "appleIDFV", &Installation::appleIDFV),
            field("adjust_id", "adjustID", &Installation::adjustID),
            field("onesignal_id", "oneSignalID", &Installation::oneSignalID),
            field("onesignal_user_id", "oneSignalUserID", &Installation::oneSignalUserID),
            field("firebase_app_instance_id", "firebaseAppInstanceID", &Installation::firebaseAppInstanceID),
            field("amplitude_id", "amplitudeId", &Installation::amplitudeId),
            field("onesignal_subscription_id", "onesignalSubscriptionId", &Installation::onesignalSubscriptionId),
            vccommon::alwaysEmptyDate("updated_at", "updatedAt"),
        };
    }
};

}  // namespace VelUserCore
