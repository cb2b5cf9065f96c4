/*
 * Shows a debug menu as a table of categories under a block of state text. Loading builds that
 * text on the pool, then returns to the main queue to build the categories and install the table,
 * in that order. Choosing a category either runs its direct action or pushes a list of its rows.
 * Actions reach the menu through onMenu(), which does nothing once the menu is gone. Actions whose
 * result belongs over the app itself first dismiss the whole sheet and continue in the dismissal's
 * completion.
 */
#include "VeloraCloud/debug/SheetViewController.hpp"

#include <algorithm>
#include <any>
#include <chrono>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UIApplication.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "UIKit/UIScene.hpp"
#include "UIKit/UIWindow.hpp"
#include "VelModels/AiMessageMockContent.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "VelModels/NotificationNames.hpp"
#include "VeloraCloud/debug/DatabaseOperationsViewController.hpp"
#include "VeloraCloud/debug/DebugCategoryDetailViewController.hpp"
#include "VeloraCloud/debug/EnvSwitchView.hpp"
#include "VeloraCloud/debug/EnvSwitchViewModel.hpp"
#include "VeloraCloud/debug/PowerSyncDataView.hpp"
#include "VeloraCloud/debug/ProcessControl.hpp"
#include "VeloraCloud/debug/WidgetDebugViewModel.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace vc {

namespace {

using uikit::UIColor;
using HUD = velmodels::AiMessageMockContent::HUD;

constexpr char kCellIdentifier[] = "Cell";
constexpr char kOrganizationCategoryTitle[] = "Organization";
// An upper limit, not a promised count: hudRows() takes fewer when fewer options exist.
constexpr std::size_t kFewOptions = 3;

// UIKit presents from the controller at the end of the chain; one that already presents something
// cannot present a second. If the root presents A and A presents B, the result is B. A null
// controller gives null, which the caller has to test.
std::shared_ptr<uikit::UIViewController> topmostPresented(std::shared_ptr<uikit::UIViewController> controller) {
    while (controller && controller->presentedViewController()) {
        controller = controller->presentedViewController();
    }
    return controller;
}

// The onboarding screen goes over whatever the app shows in its active scene.
void presentOnboarding(const DebugScreenHooks::ScreenFactory& makeOnboarding) {
    const auto scenes = uikit::UIApplication::shared().connectedScenes();
    const auto active = std::ranges::find_if(scenes, [](const auto& scene) {
        return scene->activationState() == uikit::UIScene::ActivationState::foregroundActive;
    });
    if (active == scenes.end()) {
        return;
    }
    const auto windowScene = std::dynamic_pointer_cast<uikit::UIWindowScene>(*active);
    if (!windowScene) {
        return;
    }
    const auto& windows = windowScene->windows();
    const auto key = std::ranges::find_if(windows, [](const auto& window) { return window->isKeyWindow(); });
    if (key == windows.end()) {
        return;
    }
    // This runs after the menu's own sheet has been dismissed, so the chain ends at a screen of
    // the app and not at the menu.
    const auto top = topmostPresented((*key)->rootViewController());
    if (!top) {
        return;
    }
    // The factory is called after the other checks, so no screen is built when there is nowhere to
    // show it. A null result ends the attempt quietly.
    auto onboarding = makeOnboarding();
    if (!onboarding) {
        return;
    }
    // The style is read when the presentation starts, so it has to be set before present().
    onboarding->setModalPresentationStyle(uikit::UIModalPresentationStyle::fullScreen);
    top->present(onboarding, true);
}

// Proof for whoever shows the alert reply that its action came through: a
// red veil with "tap detected" over the key window for two seconds.
void showTapDetected() {
    // Scenes of other kinds are filtered out before the search for the active one, so an active
    // scene that is no window scene cannot hide a window scene that is also active.
    std::vector<std::shared_ptr<uikit::UIWindowScene>> windowScenes;
    for (const auto& scene : uikit::UIApplication::shared().connectedScenes()) {
        if (auto windowScene = std::dynamic_pointer_cast<uikit::UIWindowScene>(scene)) {
            windowScenes.push_back(std::move(windowScene));
        }
    }
    const auto active = std::ranges::find_if(windowScenes, [](const auto& scene) {
        return scene->activationState() == uikit::UIScene::ActivationState::foregroundActive;
    });
    if (active == windowScenes.end()) {
        return;
    }
    const auto window = (*active)->keyWindow();
    if (!window) {
        return;
    }
    auto veil = std::make_shared<uikit::UIView>(window->bounds());
    veil->setBackgroundColor(UIColor::red().withAlphaComponent(0.3));
    auto label = std::make_shared<uikit::UILabel>();
    label->setText("tap detected");
    label->setTextColor(UIColor::white());
    label->setFont(uikit::UIFont::boldSystemFont(24));
    label->setTextAlignment(uikit::NSTextAlignment::center);
    // The label needs its size before it is centred: sizeToFit keeps the origin and changes the
    // extent, so sizing afterwards would shift the text off the middle.
    label->sizeToFit();
    label->setCenter({veil->bounds().midX(), veil->bounds().midY()});
    veil->addSubview(label);
    window->addSubview(veil);
    // The closure holds its own veil, so when two taps come within two seconds there are two veils
    // and each is removed by its own timer.
    uikit::RunLoop::main().perform([veil] { veil->removeFromSuperview(); }, std::chrono::seconds(2));
}

// The payload travels in two parts: userInfo carries what JSON can express, and values carries
// what it cannot, such as the std::function behind the alert's action.
void postHUD(const char* name, nlohmann::json userInfo, std::map<std::string, std::any> values) {
    foundation::NotificationCenter::defaultCenter().post(
        foundation::Notification{name, {}, std::move(userInfo), std::move(values)});
}

}  // namespace

// The menu has to be owned by a shared_ptr from the start, since self() relies on
// shared_from_this(), which throws std::bad_weak_ptr for an object without such an owner.
std::shared_ptr<SheetViewController> SheetViewController::make(DebugScreenHooks hooks) {
    return std::shared_ptr<SheetViewController>(new SheetViewController(std::move(hooks)));
}

// No shared_ptr owns the object yet, so nothing here may call self() or onMenu(); the bar buttons
// and rows wait until the view loads. The default clearing function looks up VeloraCloud::shared()
// when it is called, not now.
SheetViewController::SheetViewController(DebugScreenHooks hooks)
    : tableView_(std::make_shared<uikit::UITableView>(uikit::UITableView::Style::insetGrouped)),
      hooks_(std::move(hooks)),
      clearCloudData_([] { VeloraCloud::shared().debug_clearCloudData(); }),
      pickerOptions_(HUD::pickerOptions) {}

std::shared_ptr<SheetViewController> SheetViewController::self() {
    return std::static_pointer_cast<SheetViewController>(shared_from_this());
}

// Wraps an action for a button or row that the menu itself keeps. Holding the menu strongly there
// would be a cycle: menu, row, closure, menu. The lock inside keeps the menu alive until the body
// returns, even if the body dismisses it.
std::function<void()> SheetViewController::onMenu(std::function<void(SheetViewController&)> body) {
    std::weak_ptr<SheetViewController> weak = self();
    return [weak, body = std::move(body)] {
        if (auto menu = weak.lock()) {
            body(*menu);
        }
    };
}

void SheetViewController::withText(std::function<std::string()> build,
                                   std::function<void(SheetViewController&, std::string)> use) {
    // The texts read stores that may block (the attribution identifier's
    // queue), so they are built on the pool; the menu itself is touched only
    // on the main queue, and its last reference is never dropped elsewhere.
    runtime::Task::detached([menu = self(), build = std::move(build), use = std::move(use)]() mutable {
        std::string text = build();
        // The outer lambda is mutable so that these are real moves. From a const capture std::move
        // would copy, and the pool's task would keep a reference to the menu that might be the
        // last one dropped.
        runtime::MainQueue::shared().async(
            [menu = std::move(menu), use = std::move(use), text = std::move(text)]() mutable { use(*menu, std::move(text)); });
    });
}

// The confirmation alert copies this function when it is built, so a replacement has no effect on
// an alert already on screen.
void SheetViewController::setCloudDataClearingForTesting(std::function<void()> clear) { clearCloudData_ = std::move(clear); }

// The options are read when the HUD row is chosen; a HUD list that is already open keeps the
// payloads it was built with.
void SheetViewController::setHUDPickerOptionsForTesting(std::vector<std::string> options) {
    pickerOptions_ = std::move(options);
}

// --- Loading ---------------------------------------------------------------

void SheetViewController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::systemBackground());
    setTitle("Debug Menu");
    navigationItem().setRightBarButtonItem(std::make_shared<uikit::UIBarButtonItem>(
        uikit::UIBarButtonItem::SystemItem::close, onMenu([](SheetViewController& menu) { menu.dismissSheet(); })));
    auto trash = std::make_shared<uikit::UIBarButtonItem>(
        uikit::UIImage::systemImage("trash"), uikit::UIBarButtonItem::Style::plain,
        onMenu([](SheetViewController& menu) { menu.clearCloudData(); }));
    trash->setTintColor(UIColor::systemRed());
    navigationItem().setLeftBarButtonItem(std::move(trash));

    // The view model is copied into the first closure here on the main queue, so the pool does not
    // read the menu's field. Without a model the text is empty and the menu still loads. Until the
    // second closure has run, the sheet shows its bar buttons and no table.
    withText(
        [model = viewModel] { return model ? model->basicStateText() : std::string(); },
        [](SheetViewController& menu, std::string text) {
            // The order matters: installTable() measures debugText_ for the header, and its reload
            // counts the rows in categories_.
            menu.debugText_ = std::move(text);
            menu.buildCategories();
            menu.installTable();
        });
}

void SheetViewController::installTable() {
    auto menu = self();
    tableView_->setBackgroundColor(UIColor::clear());
    // Both links back to the menu are weak, because the menu owns the table and strong ones would
    // keep the two alive together.
    tableView_->setDataSource(std::weak_ptr<uikit::UITableViewDataSource>(menu));
    tableView_->setDelegate(std::weak_ptr<uikit::UITableViewDelegate>(menu));
    tableView_->alwaysBounceVertical = true;
    tableView_->estimatedRowHeight = 44;
    tableView_->rowHeight = uikit::UITableView::automaticDimension;
    // Must come before the first reload: cellForRow() dequeues by this identifier, and UIKit
    // requires it to be registered by then.
    tableView_->registerCell(kCellIdentifier);
    view()->addSubview(tableView_);
    tableView_->pinEdgesToSuperview();

    auto header = std::make_shared<uikit::UIView>();
    header->setBackgroundColor(UIColor::clear());
    auto label = std::make_shared<uikit::UILabel>();
    label->setFont(uikit::UIFont::systemFont(12));
    label->setTextColor(UIColor::label());
    label->setNumberOfLines(0);
    label->setText(debugText_);
    header->addSubview(label);
    // These margins of 16 on each side are the source of the two 32s in the measurement below.
    // Changing them here means changing both there.
    label->pinEdgesToSuperview({16, 16, 16, 16});
    // Measured once, for the label's width within the margins but never for
    // less than 200 points; a table header does not resize itself later.
    const uikit::CGFloat width = view()->bounds().width();
    // A view 390 points wide leaves 390 - 32 = 358 for the text. A view not yet laid out, with
    // width 0, would give -32 and is raised to 200, so the height stays usable.
    const uikit::CGFloat textWidth = std::max<uikit::CGFloat>(width - 32, 200);
    // Unlimited height lets the label report what all its lines need; text 120 points high gives a
    // header of 152.
    const uikit::CGFloat height = label->sizeThatFits({textWidth, uikit::CGFloatInfinity}).height + 32;
    // The header gets its final frame before it is handed to the table, which takes the height
    // from that frame.
    header->setFrame({0, 0, width, height});
    header->layoutIfNeeded();
    tableView_->setTableHeaderView(header);
    tableView_->reloadData();
    // Set last, so a true value means that the header is in place and the reload has been
    // requested.
    tableInstalled_ = true;
}

// --- Categories --------------------------------------------------------------

void SheetViewController::buildCategories() {
    // Makes an action that opens a screen over the menu. The factory runs when the row is chosen,
    // so building the menu creates none of these screens; a null screen presents nothing. `this`
    // is used just to call onMenu() during the build and is not kept by the action.
    const auto subScreen = [this](std::function<std::shared_ptr<uikit::UIViewController>()> makeScreen, std::string title) {
        return onMenu([makeScreen = std::move(makeScreen), title = std::move(title)](SheetViewController& menu) {
            if (auto screen = makeScreen()) {
                menu.presentSubScreen(std::move(screen), title);
            }
        });
    };
    std::vector<Category> all;

    // This category has a direct action in place of rows, so choosing it pushes the environment
    // screen without a list in between.
    all.push_back({"Environment", {}, onMenu([](SheetViewController& menu) {
                       if (auto navigation = menu.navigationController()) {
                           navigation->pushViewController(
                               std::make_shared<swiftui::UIHostingController>(EnvSwitchView{EnvSwitchViewModel::make()}), true);
                       }
                   })});

    all.push_back({"Logs",
                   {{"Email logs", UIColor::systemBlue(), onMenu([](SheetViewController& menu) { menu.emailLogs(); })},
                    {"Copy logs", UIColor::systemBlue(), onMenu([](SheetViewController& menu) { menu.copyLogs(); })}},
                   {}});

    std::vector<RowItem> debugOptions{
        {"Background Debug", UIColor::systemBlue(), {}},
        {"Force crash", UIColor::systemBlue(),
         onMenu([](SheetViewController&) { InjectedValues::processControl().get()->crash("Forced crash!"); })},
        {"Widget Debug", UIColor::systemPurple(),
         subScreen([] { return std::make_shared<swiftui::UIHostingController>(WidgetDebugView{}); }, "Widget Debug Logs")},
        {"Power Sync Data", UIColor::systemGreen(),
         subScreen([] { return std::make_shared<swiftui::UIHostingController>(PowerSyncDataView{}); }, "Power Sync Data")},
    };
    // Whether the row exists is decided once, when the categories are built; a factory put into
    // the slot later does not add it.
    if (InjectedValues::databaseOperationsViewController().get()) {
        // The slot is read again when the row is chosen: the host may have
        // emptied it meanwhile.
        debugOptions.push_back({"DB Operations", UIColor::systemGreen(), subScreen([]() -> std::shared_ptr<uikit::UIViewController> {
                                    // The factory is copied out of the slot, then tested and
                                    // called through that copy. An emptied slot and a factory that
                                    // returns null both end in subScreen's null test.
                                    const auto factory = InjectedValues::databaseOperationsViewController().get();
                                    return factory ? factory() : nullptr;
                                }, "DB Operations")});
    }
    all.push_back({"Debug Options", std::move(debugOptions), {}});

    std::vector<RowItem> userInterface;
    // This test lets the action call the hook unchecked; an empty std::function would throw
    // std::bad_function_call. The same pairing of test and call protects the other optional rows
    // below.
    if (hooks_.getDemoViewController) {
        userInterface.push_back({"Demo Area", UIColor::systemBlue(), onMenu([](SheetViewController& menu) {
                                     auto demo = menu.hooks_.getDemoViewController();
                                     if (!demo) {
                                         return;
                                     }
                                     // The screen is set up before it is moved into the navigation
                                     // controller, because the moved-from pointer is null
                                     // afterwards.
                                     demo->view()->setBackgroundColor(UIColor::systemGray6());
                                     demo->setTitle("Demo Area");
                                     auto navigation = uikit::UINavigationController::withRoot(std::move(demo));
                                     navigation->setModalPresentationStyle(uikit::UIModalPresentationStyle::fullScreen);
                                     menu.present(navigation, true);
                                 })});
    }
    // Without the demo hook this category has no rows and is dropped by the filter at the end.
    all.push_back({"User Interface", std::move(userInterface), {}});

    std::vector<RowItem> features;
    if (hooks_.getOnboardingViewController) {
        features.push_back({"Onboarding", UIColor::systemBlue(), onMenu([](SheetViewController& menu) {
                                // The hook is copied into the completion, which runs after the
                                // dismissal, when the menu may no longer exist.
                                menu.dismissWholeSheet([makeOnboarding = menu.hooks_.getOnboardingViewController] {
                                    presentOnboarding(makeOnboarding);
                                });
                            })});
    }
    features.push_back({"Tab Bar Navigation (next launch)", std::nullopt, onMenu([](SheetViewController&) {
                            const auto& flag = velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED;
                            // Inverts the stored value: false becomes true. If the process control
                            // returns, choosing the row again turns it back to false.
                            flag.store(!flag.load());
                            // Ending the process next must not lose the change.
                            foundation::UserDefaults::standard().synchronize();
                            InjectedValues::processControl().get()->exit(0);
                        }),
                        true, [] { return velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.load(); }});
    features.push_back({"HUD", UIColor::label(), onMenu([](SheetViewController& menu) {
                            // The rows are built at the moment of choice and handed to a generic
                            // list, the same kind that didSelectRow() uses for an ordinary
                            // category.
                            auto list = DebugCategoryDetailViewController::make(menu.hudRows());
                            list->setTitle("HUD");
                            if (auto navigation = menu.navigationController()) {
                                navigation->pushViewController(list, true);
                            }
                        })});
    features.push_back({"Markdown Widget", UIColor::systemTeal(), onMenu([](SheetViewController& menu) {
                            // The dismissal keeps the menu until it has ended, as UIKit
                            // keeps a dismissed controller through its transition.
                            menu.dismissWholeSheet([menu = menu.self()] {
                                // This row is listed whether or not the hook is set, so the test
                                // has to happen here; with no hook the sheet is dismissed and
                                // nothing follows.
                                if (menu->hooks_.onShowMarkdownWidget) {
                                    menu->hooks_.onShowMarkdownWidget();
                                }
                            });
                        })});
    if (hooks_.getTestVelInfoViewController) {
        features.push_back({"Test VelInfo", UIColor::systemIndigo(), onMenu([](SheetViewController& menu) {
                                if (auto info = menu.hooks_.getTestVelInfoViewController()) {
                                    menu.present(uikit::UINavigationController::withRoot(std::move(info)), true);
                                }
                            })});
    }
    all.push_back({"Features", std::move(features), {}});

    std::vector<RowItem> organization;
    // A pointer to member lets one helper serve several hooks, each read from the live menu when
    // its row is chosen. The caller must have checked that the hook is set. The screen is
    // presented without a navigation controller, so the menu adds no title or Done button.
    const auto presentBare = [this](DebugScreenHooks::ScreenFactory DebugScreenHooks::*hook) {
        return onMenu([hook](SheetViewController& menu) {
            if (auto screen = (menu.hooks_.*hook)()) {
                menu.present(screen, true);
            }
        });
    };
    if (hooks_.getOrganizationAccessRequestViewController) {
        organization.push_back({"Organization Access Request", UIColor::systemTeal(),
                                presentBare(&DebugScreenHooks::getOrganizationAccessRequestViewController)});
    }
    if (hooks_.getOrganizationBaseModalViewController) {
        organization.push_back({"Organization Base Modal", UIColor::systemBlue(),
                                presentBare(&DebugScreenHooks::getOrganizationBaseModalViewController)});
    }
    all.push_back({kOrganizationCategoryTitle, std::move(organization), {}});

    // Clearing first makes a repeated call rebuild the list instead of appending to it.
    categories_.clear();
    for (auto& category : all) {
        // Keeps a category that has something to do, so no row opens an empty list. Environment
        // has no items but passes through its action. With no hooks set, User Interface and
        // Organization drop out, leaving Environment, Logs, Debug Options and Features.
        if (!category.items.empty() || category.directAction) {
            categories_.push_back(std::move(category));
        }
    }
}

std::vector<SheetViewController::RowItem> SheetViewController::hudRows() {
    using nlohmann::json;
    // Makes an action that posts a HUD request once the sheet is gone, so that the menu does not
    // cover the result.
    const auto show = [this](json userInfo, std::map<std::string, std::any> values = {}) {
        return onMenu([userInfo = std::move(userInfo), values = std::move(values)](SheetViewController& menu) {
            // The payload is copied into the completion, not moved, because the row's action may
            // run more than once and has to keep its own.
            menu.dismissWholeSheet([userInfo, values] { postHUD(velmodels::NotificationName::showHUD, userInfo, values); });
        });
    };
    // With five options this takes the first three. With two, std::min gives 2, so the end
    // iterator stays within the vector and both picker rows offer the same choices.
    std::vector<std::string> fewOptions(pickerOptions_.begin(),
                                        pickerOptions_.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(kFewOptions, pickerOptions_.size())));
    // "action" is a std::function<void()> in the notification's
    // userInfoValues; whoever shows the alert calls it when it is tapped,
    // from any thread.
    const std::function<void()> tapAction = [] { runtime::MainQueue::shared().async(showTapDetected); };
    // An observer tells the replies apart by "variant" and the fields beside it: the medium reply
    // shares "long" with the long one and differs in its text alone. Of the two alerts, just the
    // first carries an "action" value.
    return {
        {"Short Reply", UIColor::systemOrange(), show({{"variant", "short"}, {"text", HUD::shortText}})},
        {"Long Reply", UIColor::systemPurple(), show({{"variant", "long"}, {"text", HUD::longBody}})},
        {"Medium Reply", UIColor::systemPurple(), show({{"variant", "long"}, {"text", HUD::mediumBody}})},
        {"Reply with Options", UIColor::systemPurple(),
         show({{"variant", "picker"}, {"title", HUD::pickerTitle}, {"options", pickerOptions_}})},
        {"Reply with few Options", UIColor::systemPurple(),
         show({{"variant", "picker"}, {"title", HUD::pickerTitle}, {"options", fewOptions}})},
        {"Alert Reply (With Action)", UIColor::systemRed(),
         show({{"variant", "alert"}, {"title", "Attachment limit reached"}, {"text", "Add up to 10 files at a time"}},
              {{"action", tapAction}})},
        {"Alert Reply (Auto-dismiss)", UIColor::systemOrange(),
         show({{"variant", "alert"}, {"title", "Connection lost"}, {"text", "Check your network and try again"}})},
        {"In-Progress Reply", UIColor::systemTeal(),
         show({{"variant", "inProgress"}, {"text", "Waiting for file upload..."}, {"sfSymbol", "arrow.up.circle.dotted"}})},
        {"Thinking... Reply", UIColor::systemTeal(), show({{"variant", "inProgress"}, {"text", "Thinking..."}})},
        {"Confirmation Reply", UIColor::systemTeal(),
         show({{"variant", "confirmation"}, {"text", "Confirmed!"}, {"sfSymbol", "checkmark.circle.fill"}})},
        {"Hide HUD", UIColor::systemRed(), onMenu([](SheetViewController& menu) {
             // Hiding needs no payload; the null becomes a JSON null and the notification's name
             // says it all.
             menu.dismissWholeSheet([] { postHUD(velmodels::NotificationName::hideHUD, nullptr, {}); });
         })},
    };
}

// --- The category list -------------------------------------------------------

int SheetViewController::numberOfRows(uikit::UITableView&, int) { return static_cast<int>(categories_.size()); }

std::shared_ptr<uikit::UITableViewCell> SheetViewController::cellForRow(uikit::UITableView& tableView,
                                                                        uikit::IndexPath indexPath) {
    // A dequeued cell may have served another row, so the properties this list relies on are set
    // again on each call.
    auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
    // at() throws std::out_of_range for a row beyond categories_, so the table must be reloaded
    // whenever that list changes length.
    cell->textLabel()->setText(categories_.at(static_cast<std::size_t>(indexPath.row)).title);
    cell->textLabel()->setTextColor(UIColor::label());
    cell->textLabel()->setNumberOfLines(1);
    cell->setSelectionStyle(uikit::UITableViewCell::SelectionStyle::defaultStyle);
    cell->setAccessoryType(uikit::UITableViewCell::AccessoryType::disclosureIndicator);
    return cell;
}

void SheetViewController::didSelectRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) {
    tableView.deselectRow(indexPath, true);
    // The negative case is tested before the cast below, where -1 would turn into a huge index.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(categories_.size())) {
        return;
    }
    const auto& category = categories_[static_cast<std::size_t>(indexPath.row)];
    if (category.directAction) {
        // The action is copied before it runs. If it led to categories_ being rebuilt, the stored
        // function would be destroyed in the middle of its own call.
        const auto action = category.directAction;
        action();
        return;
    }
    // The new list receives the category's items at this moment; rebuilding the categories later
    // does not reach a list already pushed.
    auto list = DebugCategoryDetailViewController::make(category.items);
    list->setTitle(category.title);
    if (auto navigation = navigationController()) {
        navigation->pushViewController(list, true);
    }
}

// --- Actions -----------------------------------------------------------------

void SheetViewController::dismissSheet() { dismiss(true); }

// The same call as dismissSheet() with another effect: in UIKit, dismiss takes down what a
// controller presents, and the controller itself if it presents nothing. While a sub-screen is
// open, the sub-screen goes and the menu stays.
void SheetViewController::dismissPresentedVC() { dismiss(true); }

// Asks the presenter, so the menu and whatever it presents go together. `then` is handed to the
// dismissal as its completion; without a presenter it is dropped and does not run.
void SheetViewController::dismissWholeSheet(std::function<void()> then) {
    if (auto presenter = presentingViewController()) {
        presenter->dismiss(true, std::move(then));
    }
}

void SheetViewController::clearCloudData() {
    auto alert = std::make_shared<uikit::UIAlertController>("Reset Cloud Data", "Are you sure you want to reset all cloud data?",
                                                            uikit::UIAlertController::Style::alert);
    alert->addAction({"Cancel", uikit::UIAlertAction::Style::cancel, {}});
    // The closure holds a copy of the clearing function and no reference to the menu, so nothing
    // is cleared before the user confirms and the alert does not depend on the menu's life.
    alert->addAction({"Reset", uikit::UIAlertAction::Style::destructive,
                      [clear = clearCloudData_](const uikit::UIAlertAction&) { clear(); }});
    present(alert, true);
}

void SheetViewController::presentSubScreen(std::shared_ptr<uikit::UIViewController> screen, const std::string& title) {
    // Title and Done button go on the screen's own navigation item, which the navigation
    // controller made below displays in its bar. Both are set before the screen is moved into it.
    screen->navigationItem().title = title;
    screen->navigationItem().setRightBarButtonItem(std::make_shared<uikit::UIBarButtonItem>(
        uikit::UIBarButtonItem::SystemItem::done, onMenu([](SheetViewController& menu) { menu.dismissPresentedVC(); })));
    present(uikit::UINavigationController::withRoot(std::move(screen)), true);
}

void SheetViewController::emailLogs() {
    // Checked before any text is built: UIKit's composer must not be presented where mail cannot
    // be sent.
    if (!uikit::MFMailComposeViewController::canSendMail()) {
        auto alert = std::make_shared<uikit::UIAlertController>(
            "Unable to Send Email", "Please ensure you have a mail account set up on your device (via the Mail app).",
            uikit::UIAlertController::Style::alert);
        alert->addAction({"OK", uikit::UIAlertAction::Style::defaultStyle, {}});
        present(alert, true);
        return;
    }
    // One copy of the pointer, taken on the main queue, goes into both closures. It keeps the
    // model alive through the build and makes text, address and subject come from the same model.
    const auto model = viewModel;
    if (!model) {
        return;
    }
    // fullDebugText() is called on the pool, so it must not rely on being on the main queue. The
    // composer is created and filled in the second closure, which runs there.
    withText([model] { return model->fullDebugText(); }, [model](SheetViewController& menu, std::string text) {
        auto composer = std::make_shared<uikit::MFMailComposeViewController>();
        // The composer does not close itself; this weak delegate link is how
        // mailComposeControllerDidFinish() gets to dismiss it.
        composer->setMailComposeDelegate(std::weak_ptr<uikit::MFMailComposeViewControllerDelegate>(menu.self()));
        composer->setToRecipients({model->emailAddress});
        composer->setSubject(model->emailSubject);
        // The false marks the body as plain text, so angle brackets in the logs are not read as
        // HTML.
        composer->setMessageBody(std::move(text), false);
        menu.present(composer, true);
    });
}

void SheetViewController::copyLogs() {
    // Without a model the pasteboard keeps what it held, instead of being overwritten with an
    // empty text.
    const auto model = viewModel;
    if (!model) {
        return;
    }
    withText([model] { return model->fullDebugText(); },
             [](SheetViewController&, std::string text) { uikit::UIPasteboard::general().setString(std::move(text)); });
}

// The result and the error are ignored: sent, saved, cancelled or failed, the composer is
// dismissed and the menu is back.
void SheetViewController::mailComposeControllerDidFinish(uikit::MFMailComposeViewController& controller,
                                                         uikit::MFMailComposeResult, std::exception_ptr) {
    controller.dismiss(true);
}

}  // namespace vc
