#include "VeloraCloudCommon/EventSlots.hpp"

namespace InjectedValues {

velinjected::Slot<vccommon::EventSink>& trackEvent() {
    static velinjected::Slot<vccommon::EventSink> slot;
    return slot;
}

velinjected::Slot<vccommon::EventSink>& trackError() {
    static velinjected::Slot<vccommon::EventSink> slot;
    return slot;
}

}  // namespace InjectedValues
