/*
 * Uses the controller's child list as the stack, with the last child on top, so there is no second
 * list to keep in step. While the navigation controller is visible, a change of top makes the old
 * one disappear before the new one appears. While it is not, the new top waits for viewWillAppear,
 * which passes the appearance on to it.
 */
#include "UIKit/UINavigationController.hpp"

namespace uikit {

std::shared_ptr<UINavigationController> UINavigationController::withRoot(std::shared_ptr<UIViewController> root) {
    auto navigation = std::make_shared<UINavigationController>();
    navigation->setViewControllers({std::move(root)}, false);
    return navigation;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated) {
    auto oldTop = topViewController();
    // Walks a copy, because removeFromParent changes the list being read.
    for (const auto& child : std::vector(children())) {
        child->removeFromParent();
    }
    for (const auto& controller : controllers) {
        addChild(controller);
    }
    auto newTop = topViewController();
    // A top controller that stays on top across the change gets no disappear and appear calls.
    if (isVisible() && oldTop != newTop) {
        if (oldTop) {
            oldTop->disappear(animated);
        }
        if (newTop) {
            newTop->appear(animated);
        }
    }
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    // Ignores a controller that already has a parent, which covers one already on this stack.
    if (!controller || controller->parent()) {
        return;
    }
    auto oldTop = topViewController();
    addChild(controller);
    if (isVisible()) {
        if (oldTop) {
            oldTop->disappear(animated);
        }
        controller->appear(animated);
    }
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
    // The root stays, and the null returned here is also what ends the loop in
    // popToRootViewController.
    if (children().size() < 2) {
        return nullptr;
    }
    auto popped = children().back();
    popped->disappear(animated);
    popped->removeFromParent();
    if (isVisible()) {
        // There is a top to show, as at least two controllers were stacked before the pop.
        topViewController()->appear(animated);
    }
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewController(bool animated) {
    std::vector<std::shared_ptr<UIViewController>> popped;
    while (auto controller = popViewController(animated)) {
        // Inserting at the front restores stack order: from A, B, C the pops give C then B, and
        // the result is B, C.
        popped.insert(popped.begin(), controller);
    }
    return popped;
}

void UINavigationController::viewDidLoad() { view()->setBackgroundColor(UIColor::systemBackground()); }

void UINavigationController::viewWillAppear(bool animated) {
    if (auto top = topViewController()) {
        top->appear(animated);
    }
}

void UINavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController()) {
        top->disappear(animated);
    }
}

}  // namespace uikit
