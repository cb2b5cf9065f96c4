#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Supabase/Session.hpp"
#include "SwiftUI/ObservableObject.hpp"
#include "UIKit/UIColor.hpp"
#include "VeloraCloud/debug/SessionMonitor.hpp"

namespace vc {

// The overlay dot's colours for the monitor's status: the outer circle says
// whether there is a session and whether it is about to end, the inner one
// whether its user is a signed-in (white) or anonymous (clear) one.
class CircleViewModel : public swiftui::ObservableObject {
public:
    // Subscribes to the monitor's status, which applies the current one at once.
    static std::shared_ptr<CircleViewModel> make(std::shared_ptr<SessionMonitor> monitor);

    // The colours and session for `status`.
    void apply(const Debug_SessionStatus& status);

    swiftui::Published<uikit::UIColor> generalColor{*this, uikit::UIColor::black()};
    swiftui::Published<uikit::UIColor> isAnonymousColor{*this, uikit::UIColor::black()};
    std::vector<combine::AnyCancellable> cancellables;
    std::shared_ptr<SessionMonitor> sessionMonitor;
    // The session of the last status; the debug menu starts from it.
    std::optional<supabase::Session> session;

private:
    explicit CircleViewModel(std::shared_ptr<SessionMonitor> monitor) : sessionMonitor(std::move(monitor)) {}
};

}  // namespace vc
