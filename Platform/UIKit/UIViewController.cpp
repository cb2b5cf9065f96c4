/*
 * Runs the life of a screen controller: lazy view loading, the parent and child tree, modal
 * presentation and the appearance hooks. Presentation links are kept on the controller at the top
 * of a parent chain, so present, dismiss and the two presentation getters first climb there
 * through presentationRoot. From that point presented_ links lead through the stack of modals and
 * presenting_ links lead back. appear and disappear guard the hooks with visible_, and completions
 * are queued on the main RunLoop instead of being called directly.
 */
#include "UIKit/UIViewController.hpp"

#include "UIKit/RunLoop.hpp"
#include "UIKit/UINavigationController.hpp"

#include <algorithm>

namespace uikit {

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        loadView();
        // An override of loadView may return without setting a view; this fallback keeps the
        // result non-null.
        if (!view_) {
            view_ = std::make_shared<UIView>(CGRect{0, 0, 390, 844});
        }
        // Runs after view_ is set, so a viewDidLoad override can call view() without starting a
        // second load.
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() { view_ = std::make_shared<UIView>(CGRect{0, 0, 390, 844}); }

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) {
        return;
    }
    // Leaving the old parent first keeps a controller in one children_ list at a time. Adding a
    // child again to the same parent moves it to the end.
    child->removeFromParent();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void UIViewController::removeFromParent() {
    auto parent = parent_.lock();
    if (!parent) {
        return;
    }
    // The parent's list may hold the last owning pointer, so this one keeps the object alive until
    // parent_ is reset below.
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    for (auto controller = std::const_pointer_cast<UIViewController>(shared_from_this()); controller;
         controller = controller->parent()) {
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller)) {
            return navigation;
        }
    }
    return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentationRoot() {
    auto controller = shared_from_this();
    while (auto parent = controller->parent()) {
        controller = parent;
    }
    return controller;
}

std::shared_ptr<const UIViewController> UIViewController::presentationRoot() const {
    return const_cast<UIViewController*>(this)->presentationRoot();
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    return presentationRoot()->presented_;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    return presentationRoot()->presenting_.lock();
}

UISheetPresentationController* UIViewController::sheetPresentationController() {
    switch (modalPresentationStyle_) {
        case UIModalPresentationStyle::automatic:
        case UIModalPresentationStyle::pageSheet:
        case UIModalPresentationStyle::formSheet:
            if (!sheet_) {
                sheet_.emplace();
            }
            return &*sheet_;
        case UIModalPresentationStyle::fullScreen:
        case UIModalPresentationStyle::overFullScreen:
            return nullptr;
    }
    return nullptr;
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion) {
    auto presenter = presentationRoot();
    // A controller that is already presented, or that sits in a container, is refused too; the
    // completion is then dropped.
    if (!controller || presenter->presented_ || controller->presenting_.lock() || controller->parent()) {
        return;
    }
    // The link down owns and the link back is weak, which avoids an ownership cycle. Both are set
    // before appear, so its hooks see the new hierarchy.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->appear(animated);
    if (completion) {
        RunLoop::main().perform(std::move(completion));
    }
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    auto root = presentationRoot();
    // If A presents B and B presents C, dismiss on B removes only C, and dismiss on C, which
    // presents nothing, goes through B and also removes C.
    if (root->presented_) {
        dismissPresented(root, animated, std::move(completion));
    } else if (auto presenter = root->presenting_.lock()) {
        dismissPresented(presenter, animated, std::move(completion));
    }
}

void UIViewController::dismissPresented(const std::shared_ptr<UIViewController>& presenter, bool animated,
                                        std::function<void()> completion) {
    // Everything presented above goes too, topmost first.
    std::vector<std::shared_ptr<UIViewController>> chain;
    // With A presenting B and B presenting C, a call with presenter A collects B, C and the loop
    // below handles C, then B. The vector also keeps each controller alive after its presenter
    // lets go of it.
    for (auto c = presenter->presented_; c; c = c->presented_) {
        chain.push_back(c);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& controller = *it;
        controller->disappear(animated);
        if (auto above = controller->presenting_.lock()) {
            above->presented_.reset();
        }
        controller->presenting_.reset();
    }
    if (completion) {
        RunLoop::main().perform(std::move(completion));
    }
}

void UIViewController::appear(bool animated) {
    if (visible_) {
        return;
    }
    // Loading first guarantees that viewDidLoad precedes viewWillAppear. isVisible() is still
    // false in viewWillAppear and already true in viewDidAppear.
    view();
    viewWillAppear(animated);
    visible_ = true;
    viewDidAppear(animated);
}

void UIViewController::disappear(bool animated) {
    if (!visible_) {
        return;
    }
    viewWillDisappear(animated);
    visible_ = false;
    viewDidDisappear(animated);
}

}  // namespace uikit
