#pragma once

#include "Combine/AnyCancellable.hpp"
#include "SwiftUI/View.hpp"
#include "UIKit/UIViewController.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace swiftui {

// Puts a SwiftUI view into the UIKit hierarchy. render() gives the resolved
// tree, and a front end calls it every frame; the bodies are evaluated again
// only when something they read has changed: an object they observed
// announced a change, a State was written, or the root view was replaced.
// Otherwise the last tree is drawn again, as SwiftUI does. An evaluation
// carries the tree's navigation title and toolbar over to the navigation
// item, beside any buttons set on the item by code. When the controller
// appears, the tree's onAppear actions run; when it disappears, its
// onDisappear actions.
//
// The find-and-act helpers do what a click on the named element does, for
// tests and front ends alike; each returns false when no enabled element
// carries that label.
class UIHostingController : public uikit::UIViewController {
public:
    explicit UIHostingController(View rootView) : rootView_(std::move(rootView)) {}

    const View& rootView() const { return rootView_; }
    void setRootView(View rootView) {
        rootView_ = std::move(rootView);
        *stale_ = true;
    }

    View render();
    // The tree of the last render() (rendering first if there was none).
    const View& lastRendered();

    bool tapButton(const std::string& label);
    // Follows the link: pushes a hosting controller of its destination onto
    // this controller's navigation controller (false without one).
    bool tapLink(const std::string& label);
    bool toggle(const std::string& title, bool on);
    // Chooses the row with the label `option` of the first picker.
    bool selectOption(const std::string& option);

    // The alert presented now (its isPresented true), if any.
    const modifier::Alert* presentedAlert();
    bool tapAlertButton(const std::string& label);

    // Opens a link's destination from `from` (what tapLink does).
    static bool followLink(const View& link, uikit::UIViewController& from);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    View rootView_;
    std::optional<View> rendered_;
    // Set when something the last evaluation read announces a change.
    std::shared_ptr<std::atomic<bool>> stale_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<combine::AnyCancellable> observing_;
    std::uint64_t stateGeneration_ = 0;
    // The bar buttons the last render took from the tree's toolbar.
    std::vector<std::shared_ptr<uikit::UIBarButtonItem>> treeLeftItems_;
    std::vector<std::shared_ptr<uikit::UIBarButtonItem>> treeRightItems_;
};

}  // namespace swiftui
