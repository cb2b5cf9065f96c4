#pragma once

#include <functional>
#include <memory>

#include "SwiftUI/ObservableObject.hpp"
#include "UIKit/RunLoop.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"

namespace vc {

// Polls the backend client's session for the debug overlay, five times a
// second on the main run loop, from startPolling() until the monitor goes.
class SessionMonitor : public swiftui::ObservableObject {
public:
    using StatusSource = std::function<Debug_SessionStatus()>;

    static constexpr auto pollInterval = std::chrono::milliseconds(200);

    // A monitor with status error, polling `source` (default: the client in
    // the supabaseClient slot, looked up afresh at every poll).
    static std::shared_ptr<SessionMonitor> make(StatusSource source = defaultStatusSource());
    ~SessionMonitor() override;

    // The client's status as debug_getSessionStatus reads it. Without a
    // client, "No supabaseClient" is logged when the client goes (or is
    // missing at the first poll), not at every poll: the line would otherwise
    // fill the in-memory log that the debug menu mails, five times a second.
    static StatusSource defaultStatusSource();

    // Schedules the repeating timer on the main run loop; every tick assigns
    // (and so publishes) the polled status, changed or not.
    void startPolling();

    swiftui::Published<Debug_SessionStatus> status{*this, Debug_SessionStatus::error()};
    std::shared_ptr<uikit::Timer> timer;
    StatusSource nativeDebugGetSessionStatus;

private:
    explicit SessionMonitor(StatusSource source) : nativeDebugGetSessionStatus(std::move(source)) {}
};

}  // namespace vc
