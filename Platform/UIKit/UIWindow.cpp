/*
 * Swaps a window's root controller, finds the top of its presentation chain, and keeps the window
 * and its scene in step: the scene lists its windows and records the key one, while the window
 * holds the scene weakly.
 */
#include "UIKit/UIWindow.hpp"

#include "UIKit/UIScene.hpp"

#include <algorithm>

namespace uikit {

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (root_ == controller) {
        return;
    }
    if (root_) {
        root_->disappear(false);
        // Asking first avoids loading a view just to remove it.
        if (root_->isViewLoaded()) {
            root_->view()->removeFromSuperview();
        }
    }
    root_ = std::move(controller);
    if (root_) {
        auto view = root_->view();
        // Index 0 puts the view beneath existing subviews. It is attached and pinned before
        // appear, so the appearance hooks run with the view already in the window.
        insertSubview(view, 0);
        view->pinEdgesToSuperview();
        root_->appear(false);
    }
}

std::shared_ptr<UIViewController> UIWindow::topmostPresentedViewController() const {
    auto top = root_;
    while (top && top->presentedViewController()) {
        top = top->presentedViewController();
    }
    return top;
}

void UIWindow::setWindowScene(const std::shared_ptr<UIWindowScene>& scene) {
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    // Leaving the old scene first prevents a duplicate entry when the same scene is set again. A
    // null scene just detaches the window.
    if (auto old = scene_.lock()) {
        std::erase(old->windows_, self);
    }
    scene_ = scene;
    if (scene) {
        scene->windows_.push_back(self);
    }
}

bool UIWindow::isKeyWindow() const {
    auto scene = scene_.lock();
    return scene && scene->key_.lock().get() == this;
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    if (auto scene = scene_.lock()) {
        scene->key_ = std::static_pointer_cast<UIWindow>(shared_from_this());
    }
}

}  // namespace uikit
