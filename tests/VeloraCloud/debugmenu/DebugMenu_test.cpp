// The debug menu on the real screen layer: its categories for each set of host
// hooks, every row's colour and action, the HUD notifications and when they
// are posted, the reset alert, the tab-bar switch, mail and copy of the logs,
// and the header's size. The main queue is pumped by the test and the run
// loop's clock is a manual one.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../debug/DebugTestSupport.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/MFMailComposeViewController.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/TextMeasuring.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UIApplication.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "UIKit/UIScene.hpp"
#include "UIKit/UISwitch.hpp"
#include "UIKit/UIWindow.hpp"
#include "VelModels/AiMessageMockContent.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "VelModels/NotificationNames.hpp"
#include "VeloraCloud/debug/DatabaseOperationsViewController.hpp"
#include "VeloraCloud/debug/DebugCategoryDetailViewController.hpp"
#include "VeloraCloud/debug/ProcessControl.hpp"
#include "VeloraCloud/debug/SheetViewController.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"
#include "support/Gate.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using uikit::UIColor;
using vc::DebugCategoryDetailViewController;
using vc::DebugScreenHooks;
using vc::SheetViewController;
using HUD = velmodels::AiMessageMockContent::HUD;

// Records how the process would have ended and returns, so a test runs on after choosing a row
// that ends the app. The entries read like "exit 0" or "crash Forced crash!", which lets one
// comparison check the kind, the argument and the number of calls.
class RecordingProcessControl final : public vc::ProcessControlling {
public:
    void exit(int status) override { ends.push_back("exit " + std::to_string(status)); }
    void crash(std::string_view message) override { ends.push_back("crash " + std::string(message)); }
    std::vector<std::string> ends;
};

// A host screen that says which hook made it.
class HostScreen : public uikit::UIViewController {
public:
    explicit HostScreen(std::string name) : name(std::move(name)) {}
    const std::string name;
};

// The name is captured by value, so the factory outlives the argument it was made from. Each call
// makes a new screen, as a row can be chosen more than once.
DebugScreenHooks::ScreenFactory factory(const std::string& name) {
    return [name] { return std::make_shared<HostScreen>(name); };
}

// Reads the titles from the cells the table hands out, not from the model behind it, so a wrong
// cell setup shows up as a wrong title. The order is that of the index paths.
std::vector<std::string> rowTitles(uikit::UITableView& table) {
    std::vector<std::string> titles;
    for (const auto& path : table.indexPathsForRows()) {
        titles.push_back(table.cellForRow(path)->textLabel()->text());
    }
    return titles;
}

// Returns the first row whose drawn title matches exactly, or nullopt, which callers use both to
// find a row and to show that it is absent.
std::optional<uikit::IndexPath> rowNamed(uikit::UITableView& table, const std::string& title) {
    for (const auto& path : table.indexPathsForRows()) {
        if (table.cellForRow(path)->textLabel()->text() == title) {
            return path;
        }
    }
    return std::nullopt;
}

// What the default notification centre delivered under the HUD's two names,
// and whether the debug sheet was still up at that moment.
struct Posted {
    std::string name;
    json userInfo;
    // Holds what does not fit in JSON, such as the callback that the alert row sends under
    // "action".
    std::map<std::string, std::any> values;
    bool hadSender;
    // Sampled while the notification is being delivered; asking after the drain could not tell
    // whether the sheet had closed before or after the post.
    bool sheetWasUp;
};

// Sets up a small app: a window scene, its key window and a bare root controller that presents the
// menu. Calls that would end the process are recorded, HUD notifications are collected in posted,
// and sheet holds the menu with whatever it pushes. A test usually runs open(), goes to a row list
// with category(), acts with choose() and then drains the queue to let the consequences happen.
class DebugMenu : public debugtest::DebugFixture {
protected:
    DebugMenu() {
        // Delays on the run loop pass when a test advances this clock, so a two-second wait costs
        // no real time and its exact end can be checked.
        uikit::RunLoop::main().setClockForTesting(clock);
        InjectedValues::processControl().set(process);
        // The flag is kept in user defaults, so a value stored by an earlier test could otherwise
        // decide what the switch shows in this one.
        velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.store(false);
        // The texts read these; stored up front, no read creates one midway.
        storeDeviceID(debugtest::kDeviceID);
        storeInstallationID(debugtest::kInstallationID);
        scene = std::make_shared<uikit::UIWindowScene>();
        // The window joins the scene and becomes key before the scene is connected. The alert's
        // action and the onboarding row both look for a key window in an active scene and show
        // nothing without one.
        window->setWindowScene(scene);
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        uikit::UIApplication::shared().connectScene(scene);
        for (const char* name : {velmodels::NotificationName::showHUD, velmodels::NotificationName::hideHUD}) {
            // The returned observation is kept for the life of the test. The callback uses posted
            // and root through this, so it must not be delivered to after they are gone.
            observations.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this](const foundation::Notification& n) {
                    posted.push_back({n.name, n.userInfo, n.userInfoValues, n.object.has_value(),
                                      root->presentedViewController() != nullptr});
                }));
        }
    }
    ~DebugMenu() override {
        // Runs what the test left on the queue while the slots, the window and the members it may
        // use are still there.
        drain();
        // Done by hand because posted is declared after observations and would be destroyed first,
        // leaving callbacks that write to a vector that no longer exists.
        observations.clear();
        // Senders and text measures set by tests capture their local variables by reference, so
        // both are replaced before another test can call them.
        uikit::MFMailComposeViewController::setSender({});
        uikit::UIApplication::shared().resetForTesting();
        InjectedValues::databaseOperationsViewController().resetForTesting();
        InjectedValues::processControl().resetForTesting();
        uikit::setTextMeasure({});
        uikit::RunLoop::main().resetForTesting();
    }

    static void drain() { runtime::MainQueue::shared().drainForTesting(); }

    vc::SheetViewModel::LogSource countingLogSource() {
        // The source gives no records and counts how often it is asked, which lets a test show
        // that a path did not read the logs at all. The fixed GMT zone keeps the text independent
        // of the machine's time zone. The closure uses this, so a model made from it must not read
        // logs after the fixture is gone.
        return {.entries = [this] {
                    ++logReads;
                    return std::vector<vccommon::LogRecord>{};
                },
                .zone = foundation::TimeZoneKind::gmt};
    }

    // Opens the menu as the overlay does, and waits until it has loaded.
    void open(DebugScreenHooks hooks = {}, bool withModel = true) {
        menu = SheetViewController::make(std::move(hooks));
        if (withModel) {
            // Set before the menu is presented, because loading reads the state text from the
            // model. A menu opened without one gets an empty header.
            menu->viewModel = std::make_shared<vc::SheetViewModel>(countingLogSource());
        }
        sheet = uikit::UINavigationController::withRoot(menu);
        root->present(sheet, true);
        // The table is installed on a later turn of the main queue, and the helpers below use
        // menu->tableView(), so opening waits for it. A failure here leaves open() but not the
        // test that called it.
        ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return menu->isTableInstalled(); }));
    }

    static DebugScreenHooks allHooks(std::vector<std::string>* markdownShown = nullptr) {
        DebugScreenHooks hooks;
        hooks.getDemoViewController = factory("demo");
        hooks.getOnboardingViewController = factory("onboarding");
        hooks.getOrganizationAccessRequestViewController = factory("access request");
        hooks.getOrganizationBaseModalViewController = factory("base modal");
        hooks.getTestVelInfoViewController = factory("test info");
        // The pointer is copied into the callback, so the vector has to outlive the menu's pending
        // work. With null the hook is still set but records nothing.
        hooks.onShowMarkdownWidget = [markdownShown] {
            if (markdownShown) markdownShown->push_back("markdown");
        };
        return hooks;
    }
    // Fills the one hook picked by the member pointer and leaves the others unset, so a test can
    // tell which hook makes which category appear.
    static DebugScreenHooks only(DebugScreenHooks::ScreenFactory DebugScreenHooks::*hook, const std::string& name) {
        DebugScreenHooks hooks;
        hooks.*hook = factory(name);
        return hooks;
    }

    std::vector<std::string> categories() { return rowTitles(*menu->tableView()); }

    // Chooses the category; returns its row list when it opened one.
    std::shared_ptr<DebugCategoryDetailViewController> category(const std::string& title) {
        const auto row = rowNamed(*menu->tableView(), title);
        EXPECT_TRUE(row) << "no category " << title;
        if (!row) return nullptr;
        // Selecting pushes the row list onto the sheet. A category that acts directly pushes
        // another kind of screen, so the cast below gives null for it, as it does for
        // "Environment".
        menu->tableView()->sendSelectRow(*row);
        return std::dynamic_pointer_cast<DebugCategoryDetailViewController>(sheet->topViewController());
    }

    // Goes through the table's own selection, so the list's handling of a tapped row is exercised
    // along with the row's action.
    static void choose(DebugCategoryDetailViewController& list, const std::string& title) {
        const auto row = rowNamed(*list.tableView(), title);
        ASSERT_TRUE(row) << "no row " << title;
        list.tableView()->sendSelectRow(*row);
    }

    // The HUD list is a row list pushed by a row of another, so afterwards the sheet holds the
    // menu, Features and HUD. Returning to the menu takes more than one pop.
    std::shared_ptr<DebugCategoryDetailViewController> hudList() {
        auto features = category("Features");
        EXPECT_TRUE(features);
        if (!features) return nullptr;
        choose(*features, "HUD");
        return std::dynamic_pointer_cast<DebugCategoryDetailViewController>(sheet->topViewController());
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<RecordingProcessControl> process = std::make_shared<RecordingProcessControl>();
    std::shared_ptr<uikit::UIWindowScene> scene;
    std::shared_ptr<uikit::UIWindow> window = std::make_shared<uikit::UIWindow>();
    std::shared_ptr<uikit::UIViewController> root = std::make_shared<uikit::UIViewController>();
    std::shared_ptr<SheetViewController> menu;
    std::shared_ptr<uikit::UINavigationController> sheet;
    // Atomic, so that counting stays correct whichever thread the model reads the logs on.
    std::atomic<int> logReads{0};
    std::vector<foundation::NotificationCenter::Observation> observations;
    std::vector<Posted> posted;
};

// --- Loading -------------------------------------------------------------------

TEST_F(DebugMenu, ShowsOnlyItsBarUntilTheStateTextIsReadThenTheHeaderAndTheCategories) {
    // Takes the same steps as open() but without its wait, so the menu can be looked at before the
    // state text has arrived.
    menu = SheetViewController::make({});
    menu->viewModel = std::make_shared<vc::SheetViewModel>(countingLogSource());
    sheet = uikit::UINavigationController::withRoot(menu);
    root->present(sheet, true);

    EXPECT_EQ(menu->navigationTitle(), "Debug Menu");
    EXPECT_EQ(*menu->view()->backgroundColor(), UIColor::systemBackground());
    ASSERT_EQ(menu->navigationItem().rightBarButtonItems.size(), 1u);
    EXPECT_EQ(menu->navigationItem().rightBarButtonItems[0]->systemItem(), uikit::UIBarButtonItem::SystemItem::close);
    ASSERT_EQ(menu->navigationItem().leftBarButtonItems.size(), 1u);
    const auto& trash = *menu->navigationItem().leftBarButtonItems[0];
    EXPECT_EQ(trash.image()->systemName, "trash");
    EXPECT_EQ(trash.style(), uikit::UIBarButtonItem::Style::plain);
    EXPECT_EQ(*trash.tintColor(), UIColor::systemRed());
    EXPECT_TRUE(menu->view()->subviews().empty()) << "nothing but the bar before the text is read";

    // From here on the queue is pumped, which lets the state text arrive and the table go in.
    ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return menu->isTableInstalled(); }));
    EXPECT_EQ(menu->debugText(), menu->viewModel->basicStateText());
    EXPECT_NE(menu->debugText().find("bundleID: co.velora.debug-test"), std::string::npos) << menu->debugText();
    EXPECT_EQ(logReads, 0) << "the header needs no log";
    ASSERT_EQ(menu->view()->subviews().size(), 1u);
    EXPECT_EQ(menu->view()->subviews()[0], menu->tableView());
    EXPECT_TRUE(menu->tableView()->isPinnedToSuperview());
    EXPECT_EQ(menu->tableView()->style(), uikit::UITableView::Style::insetGrouped);
    EXPECT_TRUE(menu->tableView()->alwaysBounceVertical);
    const auto header = menu->tableView()->tableHeaderView();
    ASSERT_TRUE(header);
    ASSERT_EQ(header->subviews().size(), 1u);
    const auto label = std::dynamic_pointer_cast<uikit::UILabel>(header->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), menu->debugText());
    EXPECT_EQ(label->font(), uikit::UIFont::systemFont(12));
    EXPECT_EQ(label->numberOfLines(), 0);
    // The label is inset by 16 points on every side, so it is 32 points narrower and lower than
    // the header: a header 390 wide holds a label 358 wide.
    EXPECT_EQ(label->frame(), (uikit::CGRect{16, 16, header->frame().width() - 32, header->frame().height() - 32}));

    // Category rows share one look whatever they lead to; the colours that set rows apart belong
    // to the lists behind them.
    for (const auto& path : menu->tableView()->indexPathsForRows()) {
        const auto cell = menu->tableView()->cellForRow(path);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        EXPECT_EQ(cell->textLabel()->textColor(), UIColor::label());
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 1);
        EXPECT_EQ(cell->accessoryType(), uikit::UITableViewCell::AccessoryType::disclosureIndicator);
    }
}

TEST_F(DebugMenu, WithoutAStateModelTheHeaderIsEmptyAndTheLogRowsDoNothing) {
    // With a sender set, mail counts as available. Without it, "Email logs" would put up the alert
    // about the mail account, and the check that nothing is presented would fail for another
    // reason than the absent model.
    uikit::MFMailComposeViewController::setSender([](const uikit::MailMessage&) {});
    open({}, false);
    EXPECT_EQ(menu->debugText(), "");
    // The change count is compared instead of the contents, so writing the very text that is
    // already there would be noticed too.
    const auto before = uikit::UIPasteboard::general().changeCount();
    auto logs = category("Logs");
    ASSERT_TRUE(logs);
    choose(*logs, "Email logs");
    choose(*logs, "Copy logs");
    drain();
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    EXPECT_EQ(uikit::UIPasteboard::general().changeCount(), before);
}

// The header's text gets the view's width less the margins, but never under
// 200 points; the header is as tall as the text then needs.
TEST_F(DebugMenu, TheHeaderIsMeasuredForTheViewsWidthButAtLeast200Points) {
    struct Case {
        double viewWidth;
        double textWidth;
    };
    // Collects the widths the header asks for. It is cleared for each case, so asked.front() is
    // the first width used for that menu.
    std::vector<double> asked;
    // Six points per character, lines of 15 points.
    uikit::setTextMeasure([&](std::string_view text, const uikit::UIFont&, uikit::CGFloat maxWidth) {
        asked.push_back(maxWidth);
        // A worked case: 100 characters take 600 points, which at a width of 200 makes 3 lines and
        // a height of 45. The header adds 16 points above and below and comes to 77.
        const double lines = std::ceil(static_cast<double>(text.size()) * 6 / maxWidth);
        return uikit::CGSize{std::min<double>(maxWidth, static_cast<double>(text.size()) * 6), lines * 15};
    });
    // The text width is the view's width less 32, with 200 as the floor: 231 leaves 199 and is
    // raised to 200, 232 leaves exactly 200, and 300 leaves 268. The pair 231 and 232 checks both
    // sides of the limit.
    for (const Case c : {Case{150, 200}, Case{231, 200}, Case{232, 200}, Case{300, 268}, Case{390, 358}}) {
        SCOPED_TRACE(c.viewWidth);
        asked.clear();
        menu = SheetViewController::make({});
        menu->viewModel = std::make_shared<vc::SheetViewModel>(countingLogSource());
        // The frame is set before the queue is pumped, since the header is measured on the way to
        // installing the table. The menu is not presented here; asking for its view is enough to
        // start loading.
        menu->view()->setFrame({0, 0, c.viewWidth, 600});
        ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return menu->isTableInstalled(); }));
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), c.textWidth);
        const double lines = std::ceil(static_cast<double>(menu->debugText().size()) * 6 / c.textWidth);
        const auto header = menu->tableView()->tableHeaderView();
        EXPECT_EQ(header->frame().height(), lines * 15 + 32);
        // The floor applies to the text and not to the header, which keeps the view's width: at
        // 150 the text is measured for 200 points but the header stays 150 wide.
        EXPECT_EQ(header->frame().width(), c.viewWidth);
    }
}

// --- Categories ------------------------------------------------------------------

TEST_F(DebugMenu, ShowsACategoryOnlyWithRowsOrADirectAction) {
    struct Case {
        const char* name;
        DebugScreenHooks hooks;
        bool databaseOperations;
        std::vector<std::string> categories;
        std::vector<std::string> debugOptions;
        std::vector<std::string> features;
        std::vector<std::string> userInterface;
        std::vector<std::string> organization;
    };
    // The rows that need nothing from the host. "Markdown Widget" is among them even though its
    // callback may be unset, whereas the rows for host screens appear when their hook is filled.
    const std::vector<std::string> baseDebug{"Background Debug", "Force crash", "Widget Debug", "Power Sync Data"};
    const std::vector<std::string> baseFeatures{"Tab Bar Navigation (next launch)", "HUD", "Markdown Widget"};
    auto withDB = baseDebug;
    withDB.push_back("DB Operations");
    const std::vector<Case> cases{
        {"no hooks", {}, false, {"Environment", "Logs", "Debug Options", "Features"}, baseDebug, baseFeatures, {}, {}},
        {"every hook and the slot", allHooks(), true,
         {"Environment", "Logs", "Debug Options", "User Interface", "Features", "Organization"}, withDB,
         {"Onboarding", "Tab Bar Navigation (next launch)", "HUD", "Markdown Widget", "Test VelInfo"}, {"Demo Area"},
         {"Organization Access Request", "Organization Base Modal"}},
        {"one organisation screen", only(&DebugScreenHooks::getOrganizationBaseModalViewController, "base modal"), false,
         {"Environment", "Logs", "Debug Options", "Features", "Organization"}, baseDebug, baseFeatures, {},
         {"Organization Base Modal"}},
        {"demo only", only(&DebugScreenHooks::getDemoViewController, "demo"),
         false, {"Environment", "Logs", "Debug Options", "User Interface", "Features"}, baseDebug, baseFeatures,
         {"Demo Area"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot outlasts a turn of the loop, so cases without it have to empty it again. Either
        // way this happens before open(), because the rows are settled while the menu loads.
        if (c.databaseOperations) {
            InjectedValues::databaseOperationsViewController().set(factory("db operations"));
        } else {
            InjectedValues::databaseOperationsViewController().resetForTesting();
        }
        open(c.hooks);
        EXPECT_EQ(categories(), c.categories);
        // A category that is not in the menu gives an empty list, so the empty expectations above
        // mean absent. One that opens no row list gives a marker text, which keeps that failure
        // apart from a category without rows.
        const auto rowsOf = [&](const std::string& title) -> std::vector<std::string> {
            if (!rowNamed(*menu->tableView(), title)) return {};
            auto list = category(title);
            if (!list) return {"(no list)"};
            // Takes the list off the sheet so that the next category is pushed onto the menu; the
            // list itself lives on in the local pointer for the checks below.
            sheet->popViewController(false);
            EXPECT_EQ(list->navigationTitle(), title);
            return rowTitles(*list->tableView());
        };
        EXPECT_EQ(rowsOf("Logs"), (std::vector<std::string>{"Email logs", "Copy logs"}));
        EXPECT_EQ(rowsOf("Debug Options"), c.debugOptions);
        EXPECT_EQ(rowsOf("Features"), c.features);
        EXPECT_EQ(rowsOf("User Interface"), c.userInterface);
        EXPECT_EQ(rowsOf("Organization"), c.organization);
        // Frees the root for the menu of the next case and runs what the dismissal queued.
        root->dismiss(false);
        drain();
    }
}

TEST_F(DebugMenu, TheCategoriesAreBuiltOnceWhenTheMenuLoads) {
    open();
    // Filled after open() has returned, so the menu has built its rows while the slot was still
    // empty.
    InjectedValues::databaseOperationsViewController().set(factory("db operations"));
    auto options = category("Debug Options");
    ASSERT_TRUE(options);
    EXPECT_FALSE(rowNamed(*options->tableView(), "DB Operations")) << "a slot filled later shows after reopening";
}

TEST_F(DebugMenu, EveryRowHasItsColourAndAccessory) {
    struct Case {
        const char* category;
        const char* row;
        UIColor colour;
    };
    // Filled before open(), or the "DB Operations" row would not be among the rows built at load.
    InjectedValues::databaseOperationsViewController().set(factory("db operations"));
    open(allHooks());
    const std::vector<Case> cases{
        {"Logs", "Email logs", UIColor::systemBlue()},
        {"Logs", "Copy logs", UIColor::systemBlue()},
        {"Debug Options", "Background Debug", UIColor::systemBlue()},
        {"Debug Options", "Force crash", UIColor::systemBlue()},
        {"Debug Options", "Widget Debug", UIColor::systemPurple()},
        {"Debug Options", "Power Sync Data", UIColor::systemGreen()},
        {"Debug Options", "DB Operations", UIColor::systemGreen()},
        {"User Interface", "Demo Area", UIColor::systemBlue()},
        {"Features", "Onboarding", UIColor::systemBlue()},
        {"Features", "Tab Bar Navigation (next launch)", UIColor::label()},
        {"Features", "HUD", UIColor::label()},
        {"Features", "Markdown Widget", UIColor::systemTeal()},
        {"Features", "Test VelInfo", UIColor::systemIndigo()},
        {"Organization", "Organization Access Request", UIColor::systemTeal()},
        {"Organization", "Organization Base Modal", UIColor::systemBlue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto list = category(c.category);
        ASSERT_TRUE(list);
        const auto row = rowNamed(*list->tableView(), c.row);
        ASSERT_TRUE(row);
        const auto cell = list->tableView()->cellForRow(*row);
        EXPECT_EQ(cell->reuseIdentifier(), "DetailCell");
        EXPECT_EQ(cell->textLabel()->textColor(), c.colour);
        EXPECT_EQ(cell->textLabel()->textColor().name, c.colour.name);
        // The tab-bar row is the one with a switch. It has no arrow and no selection highlight,
        // because the switch does the work and tapping the text does nothing; the other rows in
        // the table are the reverse.
        const bool toggle = std::string(c.row) == "Tab Bar Navigation (next launch)";
        EXPECT_EQ(std::dynamic_pointer_cast<uikit::UISwitch>(cell->accessoryView()) != nullptr, toggle);
        EXPECT_EQ(cell->accessoryType(), toggle ? uikit::UITableViewCell::AccessoryType::none
                                                : uikit::UITableViewCell::AccessoryType::disclosureIndicator);
        EXPECT_EQ(cell->selectionStyle(), toggle ? uikit::UITableViewCell::SelectionStyle::none
                                                 : uikit::UITableViewCell::SelectionStyle::defaultStyle);
        // The next category() selects from the menu and expects its list on top, so the sheet goes
        // back to the menu first.
        sheet->popToRootViewController(false);
    }
    auto hud = hudList();
    ASSERT_TRUE(hud);
    const std::vector<std::pair<std::string, UIColor>> hudColours{
        {"Short Reply", UIColor::systemOrange()},
        {"Long Reply", UIColor::systemPurple()},
        {"Medium Reply", UIColor::systemPurple()},
        {"Reply with Options", UIColor::systemPurple()},
        {"Reply with few Options", UIColor::systemPurple()},
        {"Alert Reply (With Action)", UIColor::systemRed()},
        {"Alert Reply (Auto-dismiss)", UIColor::systemOrange()},
        {"In-Progress Reply", UIColor::systemTeal()},
        {"Thinking... Reply", UIColor::systemTeal()},
        {"Confirmation Reply", UIColor::systemTeal()},
        {"Hide HUD", UIColor::systemRed()},
    };
    EXPECT_EQ(hud->navigationTitle(), "HUD");
    // The table above gives the complete HUD list in order, so a row added to the menu needs an
    // entry at the same place here. An unequal count stops the test before the loop indexes past
    // either end.
    ASSERT_EQ(hud->tableView()->numberOfRows(0), static_cast<int>(hudColours.size()));
    for (int i = 0; i < static_cast<int>(hudColours.size()); ++i) {
        const auto cell = hud->tableView()->cellForRow({0, i});
        EXPECT_EQ(cell->textLabel()->text(), hudColours[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(cell->textLabel()->textColor().name, hudColours[static_cast<std::size_t>(i)].second.name);
    }
}

// --- The HUD -----------------------------------------------------------------------

TEST_F(DebugMenu, EachHUDRowClosesTheWholeSheetThenPostsItsNotification) {
    struct Case {
        const char* row;
        const char* name;
        json userInfo;
    };
    // The expected payload of each row. "Medium Reply" shares the variant "long" with "Long Reply"
    // and differs in its text alone, and "Hide HUD" carries a JSON null. "Reply with few Options"
    // is left to the test after this one, since its payload depends on the options.
    const std::vector<Case> cases{
        {"Short Reply", "showHUD", {{"variant", "short"}, {"text", HUD::shortText}}},
        {"Long Reply", "showHUD", {{"variant", "long"}, {"text", HUD::longBody}}},
        {"Medium Reply", "showHUD", {{"variant", "long"}, {"text", HUD::mediumBody}}},
        {"Reply with Options", "showHUD", {{"variant", "picker"}, {"title", HUD::pickerTitle}, {"options", HUD::pickerOptions}}},
        {"Alert Reply (With Action)", "showHUD",
         {{"variant", "alert"}, {"title", "Attachment limit reached"}, {"text", "Add up to 10 files at a time"}}},
        {"Alert Reply (Auto-dismiss)", "showHUD",
         {{"variant", "alert"}, {"title", "Connection lost"}, {"text", "Check your network and try again"}}},
        {"In-Progress Reply", "showHUD",
         {{"variant", "inProgress"}, {"text", "Waiting for file upload..."}, {"sfSymbol", "arrow.up.circle.dotted"}}},
        {"Thinking... Reply", "showHUD", {{"variant", "inProgress"}, {"text", "Thinking..."}}},
        {"Confirmation Reply", "showHUD",
         {{"variant", "confirmation"}, {"text", "Confirmed!"}, {"sfSymbol", "checkmark.circle.fill"}}},
        {"Hide HUD", "hideHUD", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        posted.clear();
        open();
        auto hud = hudList();
        ASSERT_TRUE(hud);
        choose(*hud, c.row);
        // Choosing the row takes the sheet off the root at once, but the notification waits for
        // the end of the dismissal, which comes with the drain. Checking on both sides of the
        // drain fixes that order: a HUD shown sooner would lie under the sheet.
        EXPECT_EQ(root->presentedViewController(), nullptr) << "the whole sheet goes, not just the HUD list";
        EXPECT_TRUE(posted.empty()) << "nothing is posted before the dismissal has ended";
        drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, c.name);
        EXPECT_EQ(posted[0].userInfo, c.userInfo);
        EXPECT_FALSE(posted[0].hadSender);
        EXPECT_FALSE(posted[0].sheetWasUp);
        // A callback travels with this one row. The cast throws unless the stored type is exactly
        // std::function<void()>, so the receiver can rely on that type; the other rows must leave
        // the values empty.
        const bool hasAction = std::string(c.row) == "Alert Reply (With Action)";
        EXPECT_EQ(posted[0].values.size(), hasAction ? 1u : 0u);
        if (hasAction) {
            EXPECT_NO_THROW((void)std::any_cast<std::function<void()>>(posted[0].values.at("action")));
        }
    }
}

TEST_F(DebugMenu, FewOptionsSendsTheFirstThreeOrAllWhenThereAreFewer) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases{
        {{"a", "b", "c", "d", "e"}, {"a", "b", "c"}},
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "b"}, {"a", "b"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        posted.clear();
        open();
        // The options belong to this menu, so they are set after open() and again for each case,
        // before the row that sends them is chosen.
        menu->setHUDPickerOptionsForTesting(c.options);
        auto hud = hudList();
        ASSERT_TRUE(hud);
        choose(*hud, "Reply with few Options");
        drain();
        ASSERT_EQ(posted.size(), 1u);
        // With no options the empty vector becomes an empty JSON array, so the payload must still
        // hold "options" as [] and not drop the key or send null.
        EXPECT_EQ(posted[0].userInfo, (json{{"variant", "picker"}, {"title", HUD::pickerTitle}, {"options", c.sent}}));
    }
}

TEST_F(DebugMenu, TheAlertReplysActionCoversTheKeyWindowForTwoSeconds) {
    open();
    auto hud = hudList();
    ASSERT_TRUE(hud);
    choose(*hud, "Alert Reply (With Action)");
    drain();
    ASSERT_EQ(posted.size(), 1u);
    // Taken out of the notification and called by hand, as a receiver would do when the user taps
    // the alert.
    const auto action = std::any_cast<std::function<void()>>(posted[0].values.at("action"));
    const auto subviewsBefore = window->subviews().size();

    action();
    EXPECT_EQ(window->subviews().size(), subviewsBefore) << "the veil is put up by a main-queue task";
    drain();
    ASSERT_EQ(window->subviews().size(), subviewsBefore + 1);
    // Kept in its own pointer, so the veil can still be asked for its superview after the window
    // has let go of it.
    const auto veil = window->subviews().back();
    EXPECT_EQ(veil->frame(), window->bounds());
    EXPECT_EQ(*veil->backgroundColor(), UIColor::red().withAlphaComponent(0.3));
    ASSERT_EQ(veil->subviews().size(), 1u);
    const auto label = std::dynamic_pointer_cast<uikit::UILabel>(veil->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "tap detected");
    EXPECT_EQ(label->textColor(), UIColor::white());
    EXPECT_EQ(label->font(), uikit::UIFont::boldSystemFont(24));
    EXPECT_EQ(label->center(), (uikit::CGPoint{veil->bounds().midX(), veil->bounds().midY()}));

    // One millisecond short of two seconds the veil is still up, and with the next one it goes.
    // Advancing moves the clock, and the drain runs what has fallen due.
    clock->advance(1999ms);
    drain();
    EXPECT_EQ(veil->superview(), window);
    clock->advance(1ms);
    drain();
    EXPECT_EQ(veil->superview(), nullptr);

    // Each call puts up a veil of its own.
    action();
    action();
    drain();
    EXPECT_EQ(window->subviews().size(), subviewsBefore + 2);
    // Both veils went up at the same clock time, so a single advance of two seconds ends both. The
    // count returning to its start shows that neither removed the other's view in place of its
    // own.
    clock->advance(2s);
    drain();
    EXPECT_EQ(window->subviews().size(), subviewsBefore);
}

TEST_F(DebugMenu, TheAlertReplysActionShowsNothingWithoutAnActiveSceneOrKeyWindow) {
    open();
    auto hud = hudList();
    ASSERT_TRUE(hud);
    choose(*hud, "Alert Reply (With Action)");
    drain();
    ASSERT_EQ(posted.size(), 1u);
    const auto action = std::any_cast<std::function<void()>>(posted[0].values.at("action"));
    const auto subviews = window->subviews().size();

    // The action was taken while the scene was active. It has to look for the scene when it runs,
    // not when the notification was posted, for this change to matter.
    scene->setActivationState(uikit::UIScene::ActivationState::background);
    action();
    drain();
    EXPECT_EQ(window->subviews().size(), subviews);

    // An active scene without a key window.
    scene->setActivationState(uikit::UIScene::ActivationState::foregroundActive);
    auto other = std::make_shared<uikit::UIWindow>();
    auto keyless = std::make_shared<uikit::UIWindowScene>();
    other->setWindowScene(keyless);
    // The scenes are connected afresh to fix their order, with the keyless one first and the one
    // owning the key window second. Neither window may gain a view, so the search has to stop at
    // the first active scene instead of going on to a later one that would do.
    uikit::UIApplication::shared().resetForTesting();
    uikit::UIApplication::shared().connectScene(keyless);
    uikit::UIApplication::shared().connectScene(scene);
    action();
    drain();
    EXPECT_EQ(window->subviews().size(), subviews);
    EXPECT_TRUE(other->subviews().empty());
}

// --- Reset ---------------------------------------------------------------------------

TEST_F(DebugMenu, ResetAsksFirstAndClearsOnceOnlyWhenConfirmed) {
    struct Case {
        const char* choice;
        int clears;
    };
    for (const Case c : {Case{"Cancel", 0}, Case{"Reset", 1}}) {
        SCOPED_TRACE(c.choice);
        open();
        int clears = 0;
        // Replaces the real clearing with a count. The variable belongs to this turn of the loop,
        // so the alert is answered and the queue drained before it goes out of scope.
        menu->setCloudDataClearingForTesting([&] { ++clears; });
        const auto header = menu->debugText();
        // The left bar button is the trash button. Tapping it must do no more than put up the
        // alert, as the cancelled case ends with a count of 0.
        menu->navigationItem().leftBarButtonItems[0]->sendAction();
        const auto alert = std::dynamic_pointer_cast<uikit::UIAlertController>(menu->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Reset Cloud Data");
        EXPECT_EQ(alert->message(), "Are you sure you want to reset all cloud data?");
        EXPECT_EQ(alert->preferredStyle(), uikit::UIAlertController::Style::alert);
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0].title, "Cancel");
        EXPECT_EQ(alert->actions()[0].style, uikit::UIAlertAction::Style::cancel);
        EXPECT_EQ(alert->actions()[1].title, "Reset");
        EXPECT_EQ(alert->actions()[1].style, uikit::UIAlertAction::Style::destructive);
        ASSERT_TRUE(alert->sendAction(c.choice));
        drain();
        EXPECT_EQ(clears, c.clears);
        EXPECT_EQ(menu->presentedViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), sheet) << "the menu stays open";
        // The header text is read while loading and is not refreshed by a reset, so it still
        // describes the state from when the menu opened.
        EXPECT_EQ(menu->debugText(), header);
        root->dismiss(false);
        drain();
    }
}

// The user database of the default Reset, counting the clears its background task makes.
class CountedDatabaseClear final : public vc::UserDatabaseAccessing {
public:
    // Resetting needs clear() and no open database, so a path that asks for one fails loudly with
    // an exception.
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { throw std::logic_error("not opened here"); }
    void clear(bool) override { reached.arrive(); }
    vctest::Gate reached;
};

TEST_F(DebugMenu, ResetByDefaultClearsTheCloudDataThroughTheFacade) {
    auto database = std::make_shared<CountedDatabaseClear>();
    // Opened up front because this test uses the gate for its count of arrivals and does not open
    // it at a later point.
    database->reached.open();
    InjectedValues::userDatabaseAccessing().set(database);
    // A failed ASSERT returns from the test body, and the destructor of this local still resets
    // the slot on that way out. A plain call at the end of the test would be skipped.
    struct SlotReset {
        ~SlotReset() { InjectedValues::userDatabaseAccessing().resetForTesting(); }
    } slotReset;
    // Planted so that its absence afterwards proves the reset ran; without a stored value the
    // check below would pass even if nothing had been cleared.
    foundation::UserDefaults("DeviceUpsertRecorder").set("y", "DeviceUpsertRecorder");
    open();
    menu->navigationItem().leftBarButtonItems[0]->sendAction();
    const auto alert = std::dynamic_pointer_cast<uikit::UIAlertController>(menu->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->sendAction("Reset"));
    drain();
    // This part is finished once the queue has drained, while the database and the device
    // identifier are cleared in the background and have to be waited for.
    EXPECT_EQ(foundation::UserDefaults("DeviceUpsertRecorder").object("DeviceUpsertRecorder"), std::nullopt);
    // The clear's two background tasks have done their work before the next
    // test stores a device identifier of its own.
    EXPECT_TRUE(vctest::ManualMainQueue::pumpUntil([&] {
        return database->reached.arrived() == 1 && !vccore::DeviceIDRecorder::shared().debug_getExisting();
    }));
}

// --- Debug options ---------------------------------------------------------------------

TEST_F(DebugMenu, ForceCrashEndsTheProcessAsACrash) {
    open();
    auto options = category("Debug Options");
    ASSERT_TRUE(options);
    // Chosen first to show that this row neither ends the process nor presents a screen. As the
    // record is still empty then, the single entry checked below can come from "Force crash"
    // alone.
    choose(*options, "Background Debug");
    EXPECT_TRUE(process->ends.empty());
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    choose(*options, "Force crash");
    EXPECT_EQ(process->ends, std::vector<std::string>{"crash Forced crash!"});
}

TEST_F(DebugMenu, SubScreensOpenWithTheirTitleAndADoneButtonThatReturnsToTheMenu) {
    struct Case {
        const char* row;
        const char* title;
        bool hosted;  // a SwiftUI screen of the debug tools, else the host's
    };
    InjectedValues::databaseOperationsViewController().set(factory("db operations"));
    for (const Case c : {Case{"Widget Debug", "Widget Debug Logs", true}, Case{"Power Sync Data", "Power Sync Data", true},
                         Case{"DB Operations", "DB Operations", false}}) {
        SCOPED_TRACE(c.row);
        open();
        auto options = category("Debug Options");
        ASSERT_TRUE(options);
        choose(*options, c.row);
        const auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(menu->presentedViewController());
        ASSERT_TRUE(navigation);
        EXPECT_EQ(navigation->modalPresentationStyle(), uikit::UIModalPresentationStyle::automatic);
        const auto screen = navigation->topViewController();
        // A hosted SwiftUI screen is rendered once before its title is read. HostScreen sets no
        // title of its own, so "DB Operations" has to be given to it by the menu.
        if (c.hosted) {
            const auto host = std::dynamic_pointer_cast<swiftui::UIHostingController>(screen);
            ASSERT_TRUE(host);
            host->render();  // as a front end does every frame
        } else {
            ASSERT_TRUE(std::dynamic_pointer_cast<HostScreen>(screen));
        }
        EXPECT_EQ(screen->navigationTitle(), c.title);
        ASSERT_EQ(screen->navigationItem().rightBarButtonItems.size(), 1u);
        const auto done = screen->navigationItem().rightBarButtonItems[0];
        EXPECT_EQ(done->systemItem(), uikit::UIBarButtonItem::SystemItem::done);
        // The button closes the screen the menu presented and nothing below it, so the sheet must
        // still be on the root afterwards.
        done->sendAction();
        drain();
        EXPECT_EQ(menu->presentedViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), sheet) << "Done returns to the menu";
        root->dismiss(false);
        drain();
    }
}

TEST_F(DebugMenu, DBOperationsReadsTheSlotAgainAndDoesNothingOnceItIsEmpty) {
    InjectedValues::databaseOperationsViewController().set(factory("db operations"));
    open();
    auto options = category("Debug Options");
    ASSERT_TRUE(options);
    // Replaced after the rows were built. The screen named "replaced" shows that the row looks
    // into the slot when it is chosen and does not keep the factory it saw at load.
    InjectedValues::databaseOperationsViewController().set(factory("replaced"));
    choose(*options, "DB Operations");
    const auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(menu->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(std::dynamic_pointer_cast<HostScreen>(navigation->topViewController())->name, "replaced");
    // Clears the way for the second half: a screen still presented would make the later check for
    // null fail.
    menu->dismissPresentedVC();
    drain();

    // The row stays in the list, since rows are not rebuilt while the menu is open, so choosing it
    // with an empty slot has to be harmless.
    InjectedValues::databaseOperationsViewController().set({});
    choose(*options, "DB Operations");
    EXPECT_EQ(menu->presentedViewController(), nullptr);
}

// --- Features ------------------------------------------------------------------------------

TEST_F(DebugMenu, TheTabBarSwitchStoresTheInvertedFlagForTheNextLaunchAndExits) {
    for (const bool initially : {false, true}) {
        SCOPED_TRACE(initially);
        process->ends.clear();
        // Stored before the list is opened, because the switch takes its position from the flag.
        velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.store(initially);
        open();
        auto features = category("Features");
        ASSERT_TRUE(features);
        const auto row = rowNamed(*features->tableView(), "Tab Bar Navigation (next launch)");
        ASSERT_TRUE(row);
        const auto toggle = std::dynamic_pointer_cast<uikit::UISwitch>(features->tableView()->cellForRow(*row)->accessoryView());
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle, features->debugToggle());
        EXPECT_EQ(toggle->isOn(), initially);
        // The tag carries the row's index, and the list uses it to find the action when the switch
        // is flipped. A row inserted above moves the index, and the tag has to follow.
        EXPECT_EQ(toggle->tag(), row->row);

        // Tapping the text must leave both the flag and the process alone; otherwise a stray tap
        // on the row would end the app.
        features->tableView()->sendSelectRow(*row);
        EXPECT_EQ(velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.load(), initially) << "the text changes nothing";
        EXPECT_TRUE(process->ends.empty());

        // Starting from off, this stores on and then asks for exit 0. The value has to be in the
        // stored defaults by then, because a real exit gives no later chance to write it.
        toggle->sendToggle();
        EXPECT_EQ(process->ends, std::vector<std::string>{"exit 0"});
        // What a new process reads from disk.
        foundation::UserDefaults::resetStoresForTesting();
        EXPECT_EQ(velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.load(), !initially);
        root->dismiss(false);
        drain();
    }
}

TEST_F(DebugMenu, TheTabBarFlagReadsOffUntilStoredAndKeepsWhatWasStoredAcrossLaunches) {
    const auto& flag = velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED;
    // The fixture has already stored false, so the key is removed to reach the state in which
    // nothing was ever stored.
    foundation::UserDefaults::standard().removeObject(flag.key());
    EXPECT_FALSE(flag.load());
    foundation::UserDefaults::standard().set("yes", flag.key());
    EXPECT_FALSE(flag.load()) << "only a stored Boolean counts";
    flag.store(true);
    // Drops the stores held in memory, so the next read has to come from what was written out, as
    // after a relaunch.
    foundation::UserDefaults::resetStoresForTesting();
    EXPECT_TRUE(flag.load());
}

TEST_F(DebugMenu, ASwitchRunsOnlyTheActionOfTheRowItIsTaggedWith) {
    std::vector<std::string> ran;
    // A list made by hand with a plain row at index 0 and a switch row at index 1, whose last
    // closure gives the switch its starting position.
    auto list = DebugCategoryDetailViewController::make(
        {{"plain", std::nullopt, [&] { ran.push_back("plain"); }},
         {"toggle", std::nullopt, [&] { ran.push_back("toggle"); }, true, [] { return true; }}});
    // Tables build their cells on demand, so the cell is asked for before the switch in it is
    // used.
    ASSERT_TRUE(list->tableView()->cellForRow({0, 1}));
    ASSERT_TRUE(list->debugToggle());
    EXPECT_TRUE(list->debugToggle()->isOn());
    list->debugToggle()->sendToggle();
    EXPECT_EQ(ran, std::vector<std::string>{"toggle"});

    uikit::UISwitch stray;
    // Valid tags here are 0 and 1. The values -1, 2 and 7 lie below the range, just past its end
    // and well past it, and must run nothing instead of indexing outside the rows.
    for (const int tag : {-1, 2, 7}) {
        stray.setTag(tag);
        list->toggleSwitched(stray);
    }
    // Row 0 is not a switch row, yet its action runs: the tag alone decides, not the kind of row
    // or the switch that sent it.
    stray.setTag(0);
    list->toggleSwitched(stray);
    EXPECT_EQ(ran, (std::vector<std::string>{"toggle", "plain"}));
}

TEST_F(DebugMenu, OnboardingClosesTheSheetThenOpensFullScreenOverTheActiveScenesTopScreen) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool shown;
    };
    // Each arrangement changes what the row finds after the sheet has closed. With a screen
    // already up, onboarding goes on top of that one. When the first active scene is not a window
    // scene, nothing is shown even though a suitable scene is connected after it.
    const std::vector<Case> cases{
        {"active scene with a key window", [] {}, true},
        {"the key window's root presents a screen",
         [this] { root->present(std::make_shared<HostScreen>("already up"), false); }, true},
        {"first active scene not a window scene",
         [this] {
             uikit::UIApplication::shared().resetForTesting();
             uikit::UIApplication::shared().connectScene(std::make_shared<uikit::UIScene>());
             uikit::UIApplication::shared().connectScene(scene);
         },
         false},
        {"no active scene", [this] { scene->setActivationState(uikit::UIScene::ActivationState::foregroundInactive); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case did to the scene's state and to the list of connected
        // scenes, so that each case starts with one active scene owning the key window.
        scene->setActivationState(uikit::UIScene::ActivationState::foregroundActive);
        uikit::UIApplication::shared().resetForTesting();
        uikit::UIApplication::shared().connectScene(scene);
        open(allHooks());
        auto features = category("Features");
        ASSERT_TRUE(features);
        choose(*features, "Onboarding");
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // Placed between the dismissal and the drain: the sheet is already off the root, but the
        // work that opens onboarding has not run yet and so meets the arranged state.
        c.arrange();
        drain();
        // Walks to the top of what the window presents, because onboarding may lie above another
        // screen and not directly on the root.
        const auto top = window->topmostPresentedViewController();
        const auto onboarding = std::dynamic_pointer_cast<HostScreen>(top);
        if (c.shown) {
            ASSERT_TRUE(onboarding);
            EXPECT_EQ(onboarding->name, "onboarding");
            EXPECT_EQ(onboarding->modalPresentationStyle(), uikit::UIModalPresentationStyle::fullScreen);
        } else {
            EXPECT_TRUE(!onboarding || onboarding->name != "onboarding");
        }
        root->dismiss(false);
        drain();
    }
}

TEST_F(DebugMenu, MarkdownWidgetClosesTheSheetThenCallsTheHostEvenWhenNothingElseKeepsTheMenu) {
    std::vector<std::string> shown;
    open(allHooks(&shown));
    auto features = category("Features");
    ASSERT_TRUE(features);
    choose(*features, "Markdown Widget");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(shown.empty());
    // Lets go of the list, the menu and the sheet before the drain, so the work waiting for the
    // end of the dismissal has to keep the host's callback alive by itself. If it held the menu
    // weakly, the callback would be lost here.
    features.reset();
    menu.reset();
    sheet.reset();
    drain();
    EXPECT_EQ(shown, std::vector<std::string>{"markdown"});

    // Opened without hooks this time. The row is still offered, so choosing it with an unset
    // callback must not try to call it.
    open();
    features = category("Features");
    ASSERT_TRUE(features);
    choose(*features, "Markdown Widget");
    drain();
    EXPECT_EQ(root->presentedViewController(), nullptr) << "without the callback it only closes the sheet";
}

TEST_F(DebugMenu, TheHostsScreensOpenAsEachRowSays) {
    struct Case {
        const char* category;
        const char* row;
        const char* screen;
        bool inNavigation;
        uikit::UIModalPresentationStyle style;
    };
    // The demo and test-info screens arrive wrapped in a navigation controller and the
    // organisation screens are presented bare. Only the demo area asks for full screen.
    const std::vector<Case> cases{
        {"User Interface", "Demo Area", "demo", true, uikit::UIModalPresentationStyle::fullScreen},
        {"Features", "Test VelInfo", "test info", true, uikit::UIModalPresentationStyle::automatic},
        {"Organization", "Organization Access Request", "access request", false, uikit::UIModalPresentationStyle::automatic},
        {"Organization", "Organization Base Modal", "base modal", false, uikit::UIModalPresentationStyle::automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        open(allHooks());
        auto list = category(c.category);
        ASSERT_TRUE(list);
        choose(*list, c.row);
        auto presented = menu->presentedViewController();
        ASSERT_TRUE(presented);
        // The style is checked on the controller that is presented, which for wrapped screens is
        // the navigation controller and not the host's screen inside it.
        EXPECT_EQ(presented->modalPresentationStyle(), c.style);
        auto screen = presented;
        if (c.inNavigation) {
            const auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(presented);
            ASSERT_TRUE(navigation);
            screen = navigation->topViewController();
        }
        const auto host = std::dynamic_pointer_cast<HostScreen>(screen);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->name, c.screen);
        EXPECT_TRUE(host->navigationItem().rightBarButtonItems.empty()) << "no button is added";
        EXPECT_TRUE(host->navigationItem().leftBarButtonItems.empty());
        // HostScreen sets neither a title nor a background, so both must have been put on it by
        // the menu, and for this row.
        if (std::string(c.row) == "Demo Area") {
            EXPECT_EQ(host->navigationTitle(), "Demo Area");
            EXPECT_EQ(*host->view()->backgroundColor(), UIColor::systemGray6());
        }
        root->dismiss(false);
        drain();
    }
}

TEST_F(DebugMenu, EnvironmentPushesTheEnvironmentSwitch) {
    open();
    // The helper finds and selects the row but returns null, because the screen it pushes is a
    // hosting controller and not a row list. The two controllers counted next are the menu and
    // that screen.
    EXPECT_EQ(category("Environment"), nullptr) << "no row list: it acts at once";
    ASSERT_EQ(sheet->viewControllers().size(), 2u);
    const auto host = std::dynamic_pointer_cast<swiftui::UIHostingController>(sheet->topViewController());
    ASSERT_TRUE(host);
    host->render();
    EXPECT_EQ(host->navigationTitle(), "Switch Environment");
}

// --- Logs -------------------------------------------------------------------------------------

TEST_F(DebugMenu, EmailLogsWithoutAMailAccountShowsTheAlertAndBuildsNoText) {
    // No sender has been set, so mail counts as unavailable from the start.
    open();
    auto logs = category("Logs");
    ASSERT_TRUE(logs);
    choose(*logs, "Email logs");
    drain();
    const auto alert = std::dynamic_pointer_cast<uikit::UIAlertController>(menu->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Unable to Send Email");
    EXPECT_EQ(alert->message(), "Please ensure you have a mail account set up on your device (via the Mail app).");
    EXPECT_EQ(alert->preferredStyle(), uikit::UIAlertController::Style::alert);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "OK");
    EXPECT_EQ(alert->actions()[0].style, uikit::UIAlertAction::Style::defaultStyle);
    // Whether mail can be sent is settled before the dump is built, so the logs are not read for a
    // message that could not go out.
    EXPECT_EQ(logReads, 0);
    alert->sendAction("OK");
    drain();
    EXPECT_EQ(menu->presentedViewController(), nullptr);
}

TEST_F(DebugMenu, EmailLogsComposesThePlainTextDumpToTheRecipientAndTheComposerClosesWhenDone) {
    std::vector<uikit::MailMessage> sent;
    // Setting a sender makes mail available and collects what is sent. The vector spans both turns
    // of the loop, the first cancelled and the second sent, so a single message at the end shows
    // that cancelling sent nothing.
    uikit::MFMailComposeViewController::setSender([&](const uikit::MailMessage& m) { sent.push_back(m); });
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send);
        open();
        // Changed after the menu has opened, so the recipient must be read from the model when the
        // row is chosen.
        menu->viewModel->emailAddress = "logs@velora.test";
        auto logs = category("Logs");
        ASSERT_TRUE(logs);
        choose(*logs, "Email logs");
        std::shared_ptr<uikit::MFMailComposeViewController> composer;
        // The composer comes up once the dump is ready, some time after the tap, so its appearance
        // is polled for and the pointer is taken in the same check.
        ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] {
            composer = std::dynamic_pointer_cast<uikit::MFMailComposeViewController>(menu->presentedViewController());
            return composer != nullptr;
        }));
        EXPECT_EQ(composer->message().toRecipients, std::vector<std::string>{"logs@velora.test"});
        EXPECT_EQ(composer->message().subject, "Log dump");
        EXPECT_FALSE(composer->message().isHTML);
        // Compared with a text built a second time. The fixture's log source returns no records on
        // either call, so new log entries cannot make the two differ.
        EXPECT_EQ(composer->message().body, menu->viewModel->fullDebugText());
        if (send) {
            composer->sendSend();
        } else {
            composer->sendCancel();
        }
        drain();
        EXPECT_EQ(menu->presentedViewController(), nullptr);
        // Closing the composer must not take the menu's sheet with it, whether the mail was sent
        // or cancelled.
        EXPECT_EQ(root->presentedViewController(), sheet);
        root->dismiss(false);
        drain();
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Log dump");
}

TEST_F(DebugMenu, CopyLogsPutsTheDumpOnThePasteboardEvenWhenTheSheetClosedMeanwhile) {
    open();
    auto logs = category("Logs");
    ASSERT_TRUE(logs);
    // Worked out while the menu still exists, since the test lets go of it and its model before
    // the copy arrives.
    const auto expected = menu->viewModel->fullDebugText();
    const auto before = uikit::UIPasteboard::general().changeCount();
    choose(*logs, "Copy logs");
    // The sheet is closed and the test's pointers dropped right after the tap, so the copying work
    // has to hold on to what it needs and must not depend on the menu being there when it ends.
    root->dismiss(false);
    logs.reset();
    menu.reset();
    sheet.reset();
    // Waiting for the change count, not for a certain text, ends the wait at the first write, and
    // the contents are then checked separately.
    ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return uikit::UIPasteboard::general().changeCount() != before; }));
    EXPECT_EQ(uikit::UIPasteboard::general().string(), expected);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "no confirmation";
}

// --- Lifetime and dismissal -------------------------------------------------------------------

TEST_F(DebugMenu, RowActionsDoNothingOnceTheMenuIsGone) {
    open();
    auto options = category("Debug Options");
    ASSERT_TRUE(options);
    // A copy of the row, so its action can still be called after the list is gone. The title check
    // guards the index against rows being reordered.
    const auto crash = options->items().at(1);
    ASSERT_EQ(crash.title, "Force crash");
    root->dismiss(false);
    drain();
    options.reset();
    menu.reset();
    sheet.reset();
    // Calling the action must find the menu gone and return. A strong hold on the menu inside the
    // action would keep it alive through this copy, and the crash would be recorded.
    crash.action();
    EXPECT_TRUE(process->ends.empty());
}

TEST_F(DebugMenu, CloseDismissesWhatTheMenuPresentsElseTheSheet) {
    open();
    // Puts up the confirmation alert and clears nothing by itself, which makes it a handy screen
    // for the menu to be presenting here.
    menu->clearCloudData();
    ASSERT_TRUE(menu->presentedViewController());
    const auto close = menu->navigationItem().rightBarButtonItems[0];
    // The same button is pressed twice. The first press finds the alert and closes that, leaving
    // the sheet up; the second finds nothing presented by the menu and closes the sheet.
    close->sendAction();
    drain();
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), sheet);
    close->sendAction();
    drain();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
