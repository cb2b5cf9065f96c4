#pragma once

#include "UIKit/UIBarButtonItem.hpp"
#include "UIKit/UISheetPresentationController.hpp"
#include "UIKit/UIView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

class UINavigationController;

enum class UIModalPresentationStyle { automatic, pageSheet, formSheet, fullScreen, overFullScreen };

// A screen: a view loaded on first use, a title and navigation-bar buttons,
// children (for containers), and modal presentation. Held by shared_ptr;
// main thread only.
//
// Presentation changes the hierarchy at once (presentedViewController is set,
// or cleared, when present/dismiss returns) and runs the completion on the
// main queue afterwards, i.e. once the transition has ended: a completion
// always sees the new hierarchy. A controller inside a container presents
// and is dismissed through the container at the top of its parent chain, as
// in UIKit.
class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    virtual ~UIViewController();

    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The view, loaded (loadView, then viewDidLoad) on first access.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    UINavigationItem& navigationItem() { return navigationItem_; }
    // The title a navigation bar shows: the item's, else the controller's.
    std::string navigationTitle() const { return navigationItem_.title.value_or(title_); }

    // Containment.
    std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
    void addChild(const std::shared_ptr<UIViewController>& child);
    void removeFromParent();
    // The nearest navigation controller among this controller and its parents.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Presentation. Presenting while something is already presented from
    // the same place does nothing (and runs no completion), as in UIKit.
    void present(const std::shared_ptr<UIViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents; when it presents nothing,
    // dismisses this controller (its container) from its presenter.
    void dismiss(bool animated, std::function<void()> completion = {});
    std::shared_ptr<UIViewController> presentedViewController() const;
    std::shared_ptr<UIViewController> presentingViewController() const;

    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }
    // The sheet settings, for the sheet styles (automatic, page and form
    // sheet); nullptr for full-screen styles.
    UISheetPresentationController* sheetPresentationController();

    // Whether the controller's view is on screen (appeared, not disappeared).
    bool isVisible() const { return visible_; }

protected:
    // Sets view; the default makes a plain view filling a 390 x 844 screen.
    virtual void loadView();
    void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

private:
    friend class UINavigationController;
    friend class UIWindow;

    std::shared_ptr<UIViewController> presentationRoot();
    std::shared_ptr<const UIViewController> presentationRoot() const;
    static void dismissPresented(const std::shared_ptr<UIViewController>& presenter, bool animated,
                                 std::function<void()> completion);
    void appear(bool animated);
    void disappear(bool animated);

    std::shared_ptr<UIView> view_;
    std::string title_;
    UINavigationItem navigationItem_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::automatic;
    std::optional<UISheetPresentationController> sheet_;
    bool visible_ = false;
};

}  // namespace uikit
