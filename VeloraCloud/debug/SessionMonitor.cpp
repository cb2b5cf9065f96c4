#include "VeloraCloud/debug/SessionMonitor.hpp"

#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

std::shared_ptr<SessionMonitor> SessionMonitor::make(StatusSource source) {
    return std::shared_ptr<SessionMonitor>(new SessionMonitor(std::move(source)));
}

SessionMonitor::~SessionMonitor() {
    if (timer) {
        timer->invalidate();
    }
}

SessionMonitor::StatusSource SessionMonitor::defaultStatusSource() {
    // Polled on the main thread only.
    auto hadClient = std::make_shared<std::optional<bool>>();
    return [hadClient] {
        auto client = InjectedValues::supabaseClient().get();
        const bool hasClient = client != nullptr;
        // An empty optional differs from both true and false, so the first poll counts as a
        // change: with no client it logs once, and the next poll compares false with false and
        // stays silent.
        const bool changed = *hadClient != hasClient;
        *hadClient = hasClient;
        if (!hasClient) {
            if (changed) {
                vccommon::VelLogger::logWithClassPrefix("SupabaseClient+DebugSession", "debug_getSessionStatus()",
                                                        "No supabaseClient", vccommon::LogLevel::debug());
            }
            return Debug_SessionStatus::error();
        }
        return debug_getSessionStatus(client);
    };
}

void SessionMonitor::startPolling() {
    if (timer) {
        timer->invalidate();
    }
    // The timer's closure holds the monitor weakly; a strong reference would form a cycle and the
    // destructor, which stops the timer, would not run.
    std::weak_ptr<SessionMonitor> weak = std::static_pointer_cast<SessionMonitor>(shared_from_this());
    timer = uikit::Timer::scheduledTimer(pollInterval, true, [weak](uikit::Timer&) {
        if (auto monitor = weak.lock()) {
            monitor->status.set(monitor->nativeDebugGetSessionStatus());
        }
    });
}

}  // namespace vc
