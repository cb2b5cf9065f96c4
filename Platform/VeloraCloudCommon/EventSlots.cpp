/*
 * Creates each event slot on its first use and never destroys it, so references stay valid during
 * exit.
 */
#include "VeloraCloudCommon/EventSlots.hpp"

namespace InjectedValues {

velinjected::Slot<vccommon::EventSink>& trackEvent() {
    static auto& slot = *new velinjected::Slot<vccommon::EventSink>();
    return slot;
}

velinjected::Slot<vccommon::EventSink>& trackError() {
    static auto& slot = *new velinjected::Slot<vccommon::EventSink>();
    return slot;
}

}  // namespace InjectedValues
