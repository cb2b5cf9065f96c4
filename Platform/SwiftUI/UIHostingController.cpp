/*
 * Evaluates the root view into a tree, caches it and drives the UIKit side from it. render()
 * returns the cached tree until it goes stale; otherwise it resolves the root again, renews the
 * subscriptions and carries title and toolbar over to the navigation item. The find-and-act
 * helpers walk that tree, act on a matching element and report whether they did; the effects show
 * in a later render(). Actions may replace the cached tree, so the code that runs them holds its
 * own copy while it does.
 */
#include "SwiftUI/UIHostingController.hpp"

#include "SwiftUI/ObservableObject.hpp"
#include "UIKit/UINavigationController.hpp"

#include <algorithm>

namespace swiftui {
namespace {

// The label of a toolbar button as a bar item: its first text and first symbol.
std::shared_ptr<uikit::UIBarButtonItem> barItem(const View& content) {
    // Toolbar items hang on a modifier, which resolving the tree does not enter, so the content
    // may still be a custom view here. Content that is not a button once resolved gives null, and
    // render() leaves it out of the bar.
    const View resolved = content.resolved();
    if (resolved.kind() != View::Kind::button) {
        return nullptr;
    }
    const View label = resolved.node().children.empty() ? View() : resolved.node().children.front();
    std::optional<std::string> text;
    std::optional<std::string> symbol;
    // An image node keeps its symbol name in the text field. A label with symbol "plus" and the
    // texts "Add" and "Item" gives "plus" and "Add".
    label.walk([&](const View& v, const View::Environment&) {
        if (v.kind() == View::Kind::text && !text) {
            text = v.node().text;
        } else if (v.kind() == View::Kind::image && !symbol) {
            symbol = v.node().text;
        }
        return true;
    });
    // The closure owns a copy of the resolved view, so the bar item still works after render() has
    // replaced the tree it came from.
    auto action = [resolved] { resolved.tap(); };
    std::shared_ptr<uikit::UIBarButtonItem> item;
    if (text && symbol) {
        item = std::make_shared<uikit::UIBarButtonItem>(*text, uikit::UIImage::systemImage(*symbol),
                                                        uikit::UIBarButtonItem::Style::plain, action);
    } else if (symbol) {
        item = std::make_shared<uikit::UIBarButtonItem>(uikit::UIImage::systemImage(*symbol),
                                                        uikit::UIBarButtonItem::Style::plain, action);
    } else {
        // A label with neither text nor symbol also ends here and gives an item with an empty
        // title.
        item = std::make_shared<uikit::UIBarButtonItem>(text.value_or(""), uikit::UIBarButtonItem::Style::plain, action);
    }
    if (const auto* disabled = resolved.modifier<modifier::Disabled>()) {
        item->setEnabled(!disabled->disabled);
    }
    return item;
}

}  // namespace

void UIHostingController::viewDidLoad() { view()->setBackgroundColor(uikit::UIColor::systemBackground()); }

// The cached tree is reused only if there is one, its flag is unset and the State write counter
// still has the value noted at the last evaluation. That counter is shared by all States, so a
// write on another screen has this one evaluated again too.
View UIHostingController::render() {
    if (rendered_ && !*stale_ && stateGeneration_ == detail::stateGeneration()) {
        return *rendered_;
    }
    // A fresh flag: the subscriptions of the evaluation before cannot mark this one.
    stale_ = std::make_shared<std::atomic<bool>>(false);
    // Noted before the bodies run, so that a State written by a body is not missed: with 7 noted
    // here and a write raising the counter to 8, the next render() sees 7 against 8 and evaluates
    // again.
    stateGeneration_ = detail::stateGeneration();
    std::vector<combine::AnyCancellable> observing;
    View tree;
    {
        // The inner block ends the observation once the bodies are done: it refers to the local
        // vector, and its destructor hands recording back to an enclosing evaluation.
        detail::Observation observation(stale_, observing);
        tree = rootView_.resolved();
    }
    // The subscriptions have to live as long as the cached tree; if they were dropped here, later
    // changes to the observed objects would go unnoticed.
    observing_ = std::move(observing);
    std::optional<std::string> title;
    std::optional<TitleDisplayMode> mode;
    std::vector<std::shared_ptr<uikit::UIBarButtonItem>> leading;
    std::vector<std::shared_ptr<uikit::UIBarButtonItem>> trailing;
    bool hasToolbar = false;
    // Parents come before children and the first find is kept, so an outer title beats an inner
    // one. Within one node modifiers are read in the order applied: titles "A" then "B" give "A".
    tree.walk([&](const View& v, const View::Environment&) {
        for (const auto& m : v.node().modifiers) {
            if (const auto* t = std::get_if<modifier::NavigationTitle>(&m); t && !title) {
                title = t->title;
            } else if (const auto* d = std::get_if<modifier::NavigationTitleDisplayMode>(&m); d && !mode) {
                mode = d->mode;
            } else if (const auto* bar = std::get_if<std::shared_ptr<const modifier::Toolbar>>(&m); bar && !hasToolbar) {
                // Later toolbars are ignored, even if this one yields no button.
                hasToolbar = true;
                for (const auto& item : (*bar)->items) {
                    if (auto button = barItem(item.content)) {
                        (item.placement == ToolbarPlacement::leading ? leading : trailing).push_back(button);
                    }
                }
            }
        }
        // A pushed destination's title is its own, not this screen's; rows
        // made lazily are built when shown, not to look for a title.
        return v.kind() != View::Kind::navigationLink && v.kind() != View::Kind::lazyVStack;
    });
    // A tree without a title leaves the item's present one in place; the display mode below works
    // the same way.
    if (title) {
        navigationItem().title = *title;
    }
    if (mode) {
        navigationItem().largeTitleDisplayMode = *mode == TitleDisplayMode::inlineMode
                                                     ? uikit::UINavigationItem::LargeTitleDisplayMode::never
                                                     : uikit::UINavigationItem::LargeTitleDisplayMode::automatic;
    }
    // Buttons the owner put on the item (a presenter's Done, say) stay; only
    // those of the previous tree are replaced.
    const auto replace = [](std::vector<std::shared_ptr<uikit::UIBarButtonItem>>& items,
                            std::vector<std::shared_ptr<uikit::UIBarButtonItem>>& fromTree,
                            std::vector<std::shared_ptr<uikit::UIBarButtonItem>> fresh) {
        // Items are matched by pointer. With Done and A on the bar, A from the previous tree and B
        // fresh, A goes and the bar becomes Done, B. Without the removal, each evaluation would
        // add its buttons again.
        std::erase_if(items, [&](const auto& item) { return std::ranges::find(fromTree, item) != fromTree.end(); });
        items.insert(items.end(), fresh.begin(), fresh.end());
        fromTree = std::move(fresh);
    };
    replace(navigationItem().leftBarButtonItems, treeLeftItems_, std::move(leading));
    replace(navigationItem().rightBarButtonItems, treeRightItems_, std::move(trailing));
    rendered_ = tree;
    return tree;
}

// An existing tree is returned without asking whether it is stale. The reference is to the cached
// view itself, which the next evaluation overwrites.
const View& UIHostingController::lastRendered() {
    if (!rendered_) {
        render();
    }
    return *rendered_;
}

bool UIHostingController::tapButton(const std::string& label) {
    bool done = false;
    // The environment already includes the view's own modifiers and those of its ancestors, so a
    // disabled button is passed over and a later one with the same label can still match.
    render().walk([&](const View& v, const View::Environment& env) {
        if (!done && v.kind() == View::Kind::button && !env.disabled && v.labelText() == label) {
            done = v.tap();
        }
        // False only keeps the walk out of this view's children. Siblings are still visited, which
        // is why the test above begins with !done.
        return !done;
    });
    return done;
}

// The navigation controller is looked up first, so the destination closure does not run when there
// is nowhere to push. Only the link's own Disabled modifiers count here; tapLink() checks those of
// its ancestors during its walk.
bool UIHostingController::followLink(const View& link, uikit::UIViewController& from) {
    auto navigation = from.navigationController();
    if (!navigation) {
        return false;
    }
    auto destination = link.linkDestination();
    if (!destination) {
        return false;
    }
    navigation->pushViewController(std::make_shared<UIHostingController>(std::move(*destination)), true);
    return true;
}

bool UIHostingController::tapLink(const std::string& label) {
    std::optional<View> link;
    render().walk([&](const View& v, const View::Environment& env) {
        if (!link && v.kind() == View::Kind::navigationLink && !env.disabled && !v.node().children.empty() &&
            v.node().children.front().labelText() == label) {
            link = v;
        }
        return !link;
    });
    // The push waits until the walk is over; the copied view keeps the link's node alive until
    // then.
    return link && followLink(*link, *this);
}

bool UIHostingController::toggle(const std::string& title, bool on) {
    bool done = false;
    render().walk([&](const View& v, const View::Environment& env) {
        if (!done && v.kind() == View::Kind::toggle && v.node().text == title) {
            // A disabled toggle refuses and leaves done false, so the search goes on to another
            // toggle with this title.
            done = v.setOn(on, env.disabled);
        }
        return !done;
    });
    return done;
}

bool UIHostingController::selectOption(const std::string& option) {
    bool done = false;
    render().walk([&](const View& v, const View::Environment& env) {
        // A picker that lacks the option or is disabled leaves done false, and the search moves on
        // to later pickers. Within one picker the first row with a matching label decides.
        if (!done && v.kind() == View::Kind::picker) {
            for (std::size_t i = 0; i < v.node().options.size(); ++i) {
                if (v.node().options[i].label().labelText() == option) {
                    done = v.select(i, env.disabled);
                    break;
                }
            }
        }
        return !done;
    });
    return done;
}

// The binding is read at each call, so an alert shows or goes without a new evaluation of the
// bodies. The pointer leads into the cached tree: a caller that may trigger another render() must
// hold a copy of that tree while using it.
const modifier::Alert* UIHostingController::presentedAlert() {
    const modifier::Alert* found = nullptr;
    render();
    rendered_->walk([&](const View& v, const View::Environment&) {
        for (const auto& m : v.node().modifiers) {
            if (const auto* alert = std::get_if<std::shared_ptr<const modifier::Alert>>(&m);
                alert && !found && (*alert)->isPresented.get()) {
                found = alert->get();
            }
        }
        // Asked every frame: the rows of a lazy stack are not built for it.
        return !found && v.kind() != View::Kind::lazyVStack;
    });
    return found;
}

bool UIHostingController::tapAlertButton(const std::string& label) {
    const modifier::Alert* alert = presentedAlert();
    if (alert == nullptr) {
        return false;
    }
    // The alert belongs to the tree being replaced by the tap's effects.
    const View keep = *rendered_;
    for (std::size_t i = 0; i < alert->buttons.size(); ++i) {
        if (alert->buttons[i].labelText() == label) {
            return alert->tap(i);
        }
    }
    return false;
}

// The temporary tree returned by render() lasts until the walk ends, so an action may change state
// or render again. Links and lazy stacks still run their own actions; only what lies inside them
// is skipped.
void UIHostingController::viewDidAppear(bool) {
    render().walk([](const View& v, const View::Environment&) {
        for (const auto& m : v.node().modifiers) {
            if (const auto* appear = std::get_if<modifier::OnAppear>(&m); appear && appear->action) {
                appear->action();
            }
        }
        return v.kind() != View::Kind::navigationLink && v.kind() != View::Kind::lazyVStack;
    });
}

void UIHostingController::viewDidDisappear(bool) {
    if (!rendered_) {
        return;
    }
    // Uses the last tree without rendering, since the actions to run are those of what was shown.
    // The copy keeps it alive if an action causes a new evaluation.
    const View tree = *rendered_;
    tree.walk([](const View& v, const View::Environment&) {
        for (const auto& m : v.node().modifiers) {
            if (const auto* gone = std::get_if<modifier::OnDisappear>(&m); gone && gone->action) {
                gone->action();
            }
        }
        return v.kind() != View::Kind::navigationLink && v.kind() != View::Kind::lazyVStack;
    });
}

}  // namespace swiftui
