#pragma once

#include <functional>
#include <memory>

#include "UIKit/UIViewController.hpp"

namespace vc {

// The host's screens that the debug tools open, as the host hands them to the
// overlay, which passes them on to the debug menu unchanged. Each may be empty;
// the menu then leaves out its row. All are called on the main thread.
struct DebugScreenHooks {
    using ScreenFactory = std::function<std::shared_ptr<uikit::UIViewController>()>;

    ScreenFactory getDemoViewController;
    ScreenFactory getOnboardingViewController;
    ScreenFactory getOrganizationAccessRequestViewController;
    ScreenFactory getOrganizationBaseModalViewController;
    ScreenFactory getTestVelInfoViewController;
    std::function<void()> onShowMarkdownWidget;
};

}  // namespace vc
