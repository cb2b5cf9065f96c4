#pragma once

#include "UIKit/UIViewController.hpp"

namespace uikit {

// A stack of controllers with a navigation bar; the top one is shown. The
// bar's back button (when the stack holds more than one) pops.
class UINavigationController : public UIViewController {
public:
    UINavigationController() = default;
    // A navigation controller with `rootViewController` at the bottom of its stack.
    static std::shared_ptr<UINavigationController> withRoot(std::shared_ptr<UIViewController> rootViewController);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return children(); }
    std::shared_ptr<UIViewController> topViewController() const;
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Pops the top controller and returns it; the root is never popped (nullptr).
    std::shared_ptr<UIViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewController(bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden) { barHidden_ = hidden; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    bool barHidden_ = false;
};

}  // namespace uikit
