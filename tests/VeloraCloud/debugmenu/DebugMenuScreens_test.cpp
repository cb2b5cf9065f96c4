// The debug menu drawn by the ImGui front end, off-screen, worked by clicks on
// what was drawn: the sheet with its header and categories, a category's
// rows with the tab-bar switch, the HUD rows and the reset alert. Each screen
// is written as a PNG into the build tree for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "../debug/DebugTestSupport.hpp"
#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UISheetPresentationController.hpp"
#include "UIKit/UISwitch.hpp"
#include "UIKit/UIWindow.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "VeloraCloud/debug/DebugCategoryDetailViewController.hpp"
#include "VeloraCloud/debug/ProcessControl.hpp"
#include "VeloraCloud/debug/SheetViewController.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"
#include "support/DrawnClicks.hpp"

namespace {

using imguifrontend::FrontEnd;
using uikit::CGRect;

std::string screenshot(const std::string& name) {
    std::filesystem::create_directories(VC_SCREENSHOT_DIR);
    return std::string(VC_SCREENSHOT_DIR) + "/" + name + ".png";
}

// Stands in for the real process control, whose exit or crash would end the test run. Both calls
// return here, so the code that follows them still runs.
class RecordingProcessControl final : public vc::ProcessControlling {
public:
    void exit(int status) override { ends.push_back("exit " + std::to_string(status)); }
    void crash(std::string_view message) override { ends.push_back("crash " + std::string(message)); }
    std::vector<std::string> ends;
};

class DebugMenuScreens : public debugtest::DebugFixture {
protected:
    // The process control is replaced before a menu exists, because a click on the switch asks for
    // an exit. The flag starts as false, so that click has to turn it on.
    DebugMenuScreens() {
        uikit::RunLoop::main().setClockForTesting(clock);
        InjectedValues::processControl().set(process);
        velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.store(false);
        root->view()->setBackgroundColor(uikit::UIColor::systemGray6());
        window->setRootViewController(root);
        storeDeviceID(debugtest::kDeviceID);
        storeInstallationID(debugtest::kInstallationID);
    }
    // Queued work runs first, while the recorder and the manual clock are still in place; the
    // process-wide slots are put back after that.
    ~DebugMenuScreens() override {
        drain();
        InjectedValues::processControl().resetForTesting();
        uikit::RunLoop::main().resetForTesting();
    }

    static void drain() { runtime::MainQueue::shared().drainForTesting(); }
    void frames(int count = 2) { vctest::drawFrames(*frontEnd, *window, count); }
    void clickOn(const std::string& label) { ASSERT_TRUE(vctest::clickDrawn(*frontEnd, *window, label)); }
    // Frames are drawn before writing, so the picture shows the state after the latest click and
    // not the frame that was clicked on.
    void png(const std::string& name) {
        frames();
        ASSERT_TRUE(frontEnd->writePNG(screenshot(name)));
    }

    // What the overlay's tap does: the menu in a navigation controller,
    // presented as a sheet at its three-quarter detent.
    void openMenu() {
        // The model is set before the menu is presented, because loading reads its text. Its log
        // source returns no records, which keeps the pictures free of log lines.
        menu = vc::SheetViewController::make({});
        menu->viewModel = std::make_shared<vc::SheetViewModel>(vc::SheetViewModel::LogSource{
            .entries = [] { return std::vector<vccommon::LogRecord>{}; }, .zone = foundation::TimeZoneKind::gmt});
        sheet = uikit::UINavigationController::withRoot(menu);
        // The selected identifier has to be that of the custom detent. With 0.71 of the maximum
        // height used, the remaining 0.29 lies above the sheet, and the position check in the menu
        // test relies on that share.
        auto* detents = sheet->sheetPresentationController();
        detents->detents = {uikit::UISheetPresentationController::Detent::custom(
                                "debugMenuThreeQuarter",
                                [](const auto& context) -> std::optional<uikit::CGFloat> {
                                    return context.maximumDetentValue * 0.71;
                                }),
                            uikit::UISheetPresentationController::Detent::large()};
        detents->selectedDetentIdentifier = "debugMenuThreeQuarter";
        detents->prefersGrabberVisible = true;
        detents->prefersScrollingExpandsWhenScrolledToEdge = false;
        detents->preferredCornerRadius = 34;
        root->present(sheet, true);
        // The table is installed later by queued work, so a test must not look for rows before
        // this wait has ended.
        ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return menu->isTableInstalled(); }));
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<RecordingProcessControl> process = std::make_shared<RecordingProcessControl>();
    std::shared_ptr<uikit::UIWindow> window = std::make_shared<uikit::UIWindow>();
    std::shared_ptr<uikit::UIViewController> root = std::make_shared<uikit::UIViewController>();
    // One front end at a time; a test may swap in one of another size.
    std::unique_ptr<FrontEnd> frontEnd = std::make_unique<FrontEnd>(imguifrontend::FrontEndOptions{390, 844, 2, "debug menu test", true});
    std::shared_ptr<vc::SheetViewController> menu;
    std::shared_ptr<uikit::UINavigationController> sheet;
};

TEST_F(DebugMenuScreens, TheMenuItsRowListsAndTheResetAlertAreDrawnAndWorkedByClicks) {
    openMenu();
    png("menu");
    const auto environment = frontEnd->locate("Environment");
    ASSERT_TRUE(environment) << "the categories are drawn";
    // For 844 points, 844 * 0.29 is about 245; the bar adds 44 and the header its measured height.
    // A category drawn higher would overlap one of them.
    EXPECT_GT(environment->y, 844 * 0.29 + 44 + menu->tableView()->tableHeaderView()->frame().height())
        << "below the sheet's top, its bar and the header";
    EXPECT_TRUE(frontEnd->locate("Features"));
    EXPECT_FALSE(frontEnd->locate("User Interface")) << "no demo screen, no category";

    clickOn("Features");
    ASSERT_TRUE(std::dynamic_pointer_cast<vc::DebugCategoryDetailViewController>(sheet->topViewController()));
    png("features");
    // The text and the switch are separate click targets: the title selects the row, while the
    // title prefixed with "switch " names the drawn control.
    clickOn("Tab Bar Navigation (next launch)");
    EXPECT_TRUE(process->ends.empty()) << "the row's text does not flip the switch";
    clickOn("switch Tab Bar Navigation (next launch)");
    EXPECT_EQ(process->ends, std::vector<std::string>{"exit 0"});
    EXPECT_TRUE(velmodels::FeatureFlags::MAIN_VIEW_TAB_BAR_ENABLED.load());

    clickOn("HUD");
    // The stack holds the menu, the Features list and the HUD list.
    ASSERT_EQ(sheet->viewControllers().size(), 3u);
    png("hud");
    // The back button bears the title of the screen beneath, so the name to click changes at each
    // level.
    clickOn("Features");  // back
    clickOn("Debug Menu");  // back
    ASSERT_EQ(sheet->topViewController(), menu);

    int clears = 0;
    // The replacement counts calls and clears nothing. It refers to a local variable, so it must
    // not run after this test body.
    menu->setCloudDataClearingForTesting([&] { ++clears; });
    clickOn("trash");
    ASSERT_TRUE(std::dynamic_pointer_cast<uikit::UIAlertController>(menu->presentedViewController()));
    png("reset_alert");
    clickOn("Cancel");
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    EXPECT_EQ(clears, 0);
    clickOn("trash");
    clickOn("Reset");
    EXPECT_EQ(clears, 1);

    clickOn("Logs");
    // No mail sender is set in this test, so the row leads to the alert instead of a composer.
    clickOn("Email logs");
    ASSERT_TRUE(std::dynamic_pointer_cast<uikit::UIAlertController>(menu->presentedViewController()));
    png("no_mail_alert");
    clickOn("OK");
    EXPECT_EQ(menu->presentedViewController(), nullptr);

    clickOn("Debug Menu");  // back
    // With nothing presented on top of the menu, Close takes down the sheet itself.
    clickOn("Close");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A window narrower than the header's 200-point minimum text width: the
// header is measured for 200 points and drawn at the window's width, the rows
// below it.
TEST_F(DebugMenuScreens, ANarrowSheetStillShowsTheHeaderAndTheCategories) {
    // Assignment alone would build the new front end before destroying the old one, so the old one
    // is released first.
    frontEnd.reset();
    // The margins take 32 points, so 220 would leave 188 for the text, below the minimum of 200.
    frontEnd = std::make_unique<FrontEnd>(imguifrontend::FrontEndOptions{220, 600, 2, "narrow debug menu", true});
    window = std::make_shared<uikit::UIWindow>(CGRect{0, 0, 220, 600});
    window->setRootViewController(root);
    menu = vc::SheetViewController::make({});
    menu->viewModel = std::make_shared<vc::SheetViewModel>();
    sheet = uikit::UINavigationController::withRoot(menu);
    // The width is set before the table is installed, because the header is measured at that
    // point.
    menu->view()->setFrame({0, 0, 220, 500});
    root->present(sheet, true);
    ASSERT_TRUE(vctest::ManualMainQueue::pumpUntil([&] { return menu->isTableInstalled(); }));
    png("narrow_menu");
    EXPECT_TRUE(frontEnd->locate("Environment"));
}

}  // namespace
