#include "VeloraCloud/records/AnalyticsSlots.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::AnalyticsUploading>>& analyticsUploading() {
    static velinjected::Slot<std::shared_ptr<vc::AnalyticsUploading>> slot;
    return slot;
}

velinjected::Slot<std::shared_ptr<velanalytics::FirebaseAnalyticsAdapterReporting>>& firebaseAnalyticsReporting() {
    static velinjected::Slot<std::shared_ptr<velanalytics::FirebaseAnalyticsAdapterReporting>> slot;
    return slot;
}

}  // namespace InjectedValues
