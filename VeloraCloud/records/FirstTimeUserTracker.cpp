/*
 * Records a launch date under one defaults key at construction, then answers by measuring the date
 * provider's present against it; only the constructor writes.
 */
#include "VeloraCloud/records/FirstTimeUserTracker.hpp"

#include <utility>

namespace vc {

FirstTimeUserTracker& FirstTimeUserTracker::shared() {
    static FirstTimeUserTracker* tracker = new FirstTimeUserTracker();
    return *tracker;
}

FirstTimeUserTracker::FirstTimeUserTracker(std::shared_ptr<vccommon::UserDefaultsProtocol> userDefaultsProtocol,
                                           DateProvider dateProvider)
    : userDefaultsProtocol_(std::move(userDefaultsProtocol)), dateProvider_(std::move(dateProvider)) {
    if (!userDefaultsProtocol_->date(firstLaunchKey)) {
        userDefaultsProtocol_->set(dateProvider_(), firstLaunchKey);
    }
}

bool FirstTimeUserTracker::isFirstTimeUser() const {
    const auto firstLaunch = userDefaultsProtocol_->date(firstLaunchKey);
    if (!firstLaunch) {
        return true;
    }
    // The limit itself counts: 1800 seconds gives true, 1801 false. A future launch gives a
    // negative difference, so true as well.
    return dateProvider_().secondsSince(*firstLaunch) <= firstSessionWindowMinutes;
}

}  // namespace vc
