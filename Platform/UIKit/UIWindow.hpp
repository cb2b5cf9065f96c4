#pragma once

#include "UIKit/UIView.hpp"
#include "UIKit/UIViewController.hpp"

#include <memory>

namespace uikit {

class UIWindowScene;

// The root of a view hierarchy. Its root controller's view fills it, below
// any views added to the window directly (such as a floating overlay); what
// the root controller presents is drawn above everything.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = {0, 0, 390, 844}) : UIView(frame) {}

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    // Installs the root's view as the window's bottom subview, filling it.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // The controller at the top of the root's presentation chain (the root
    // itself when nothing is presented); nullptr without a root.
    std::shared_ptr<UIViewController> topmostPresentedViewController() const;

    // Scenes and key status. A window joins its scene's windows when given one.
    std::shared_ptr<UIWindowScene> windowScene() const { return scene_.lock(); }
    void setWindowScene(const std::shared_ptr<UIWindowScene>& scene);
    bool isKeyWindow() const;
    void makeKeyAndVisible();

private:
    std::shared_ptr<UIViewController> root_;
    std::weak_ptr<UIWindowScene> scene_;
};

}  // namespace uikit
