#pragma once

#include <functional>
#include <memory>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/UserDefaultsProtocol.hpp"

namespace vc {

// Tells whether the current user is a first-time user: one whose first
// launch on this device, as recorded in the user defaults, was at most 1800
// seconds ago. The first tracker built on a device records that launch date;
// no tracker ever changes or removes it.
class FirstTimeUserTracker final {
public:
    static constexpr char firstLaunchKey[] = "VeloraCloud.FirstTimeUserTracking";
    // The first-time window, in seconds.
    static constexpr double firstSessionWindowMinutes = 1800;

    using DateProvider = std::function<foundation::Date()>;

    // The process's one tracker, built on first access (which records the
    // first launch when none is recorded yet) and never destroyed.
    static FirstTimeUserTracker& shared();

    // Records the first launch, dated by `dateProvider`, unless one is recorded.
    explicit FirstTimeUserTracker(
        std::shared_ptr<vccommon::UserDefaultsProtocol> userDefaultsProtocol = vccommon::UserDefaultsProtocol::standard(),
        DateProvider dateProvider = foundation::Date::now);

    // True without a recorded first launch, and while at most 1800 seconds
    // have passed since it (also when it lies in the future, as after the
    // clock was set back). Never writes.
    bool isFirstTimeUser() const;

private:
    std::shared_ptr<vccommon::UserDefaultsProtocol> userDefaultsProtocol_;
    DateProvider dateProvider_;
};

}  // namespace vc
