#pragma once

#include <memory>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "UIKit/UIGestureRecognizer.hpp"
#include "UIKit/UIView.hpp"
#include "UIKit/UIWindow.hpp"
#include "VeloraCloud/debug/CircleViewModel.hpp"
#include "VeloraCloud/debug/DebugScreenHooks.hpp"

namespace vc {

// The floating session dot of the debug overlay: its colours come from the
// model, a drag moves it anywhere (off screen too), a tap opens the debug
// menu as a sheet from the top-most presented screen, and each signal of the
// host's data-source logger flies a "DTO" badge off its top edge. Made only
// by addSessionDebugView; main thread only.
class CircleView : public uikit::UIView {
public:
    static uikit::CGRect initialFrame() { return {100, 100, 50, 50}; }
    static constexpr char sheetDetentIdentifier[] = "debugMenuThreeQuarter";

    CircleView(std::shared_ptr<CircleViewModel> viewModel, DebugScreenHooks hooks);

    void draw(uikit::CGRect rect, uikit::CGContext& context) override;
    void handleTap(uikit::UIGestureRecognizer& recognizer);
    void handlePan(uikit::UIGestureRecognizer& recognizer);
    // One badge, from the dot's top edge; nothing without a superview.
    void showBadge();

    std::shared_ptr<CircleViewModel> viewModel;
    std::vector<combine::AnyCancellable> cancellables;
    DebugScreenHooks hooks;
};

// Installs the overlay on `window`: a dot with its own monitor polling the
// session, on top of the window's subviews. On a window that has one already,
// that dot is only brought to the front; it keeps its hooks and the new ones
// are dropped.
void addSessionDebugView(const std::shared_ptr<uikit::UIWindow>& window,
                         DebugScreenHooks::ScreenFactory getDemoViewController,
                         DebugScreenHooks::ScreenFactory getOnboardingViewController,
                         DebugScreenHooks::ScreenFactory getOrganizationAccessRequestViewController,
                         DebugScreenHooks::ScreenFactory getOrganizationBaseModalViewController,
                         DebugScreenHooks::ScreenFactory getTestVelInfoViewController,
                         std::function<void()> onShowMarkdownWidget);

}  // namespace vc
