#pragma once

#include <array>

namespace vc {

// What the debug clears remove, straight from the user-defaults suites.
struct CloudDataKeys {
    static constexpr char attributionSuite[] = "AttributionValueCollection";
    static constexpr char installationSuite[] = "InstallationValueCollection";
    // Each of these suites holds one entry, under the suite's own name.
    static constexpr char attributionUpsertRecorder[] = "AttributionUpsertRecorder";
    static constexpr char deviceUpsertRecorder[] = "DeviceUpsertRecorder";

    // Every attribution key but "adidKey": the advertising identifier belongs
    // to the device, not to the cloud state being reset.
    static constexpr std::array<const char*, 10> attribution{
        "trackerTokenKey", "trackerNameKey", "networkKey",    "campaignKey",   "adGroupKey",
        "creativeKey",     "clickLabelKey",  "costTypeKey",   "costAmountKey", "costCurrencyKey",
    };
    static constexpr std::array<const char*, 9> installation{
        "velUserIDKey",       "appleAppIDKey",      "appleDeviceTokenAPNSKey",
        "adjustIDKey",        "oneSignalIDKey",     "oneSignalUserIDKey",
        "firebaseAppInstanceIDKey", "amplitudeIDKey", "oneSignalSubscriptionIDKey",
    };
};

}  // namespace vc
