/*
 * Creates each analytics slot on the first call of its function, on the heap, so that code running
 * during static destruction can still use it.
 */
#include "VeloraCloud/records/AnalyticsSlots.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::AnalyticsUploading>>& analyticsUploading() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::AnalyticsUploading>>();
    return slot;
}

velinjected::Slot<std::shared_ptr<velanalytics::FirebaseAnalyticsAdapterReporting>>& firebaseAnalyticsReporting() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<velanalytics::FirebaseAnalyticsAdapterReporting>>();
    return slot;
}

}  // namespace InjectedValues
