// The environment switch as a person meets it: drawn by the front end in a
// navigation controller and worked by clicks at the drawn positions. The
// frames are written as PNGs into the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIWindow.hpp"
#include "VelModels/VelEnvironmentManager.hpp"
#include "VeloraCloud/debug/EnvSwitchView.hpp"
#include "support/TempDir.hpp"
#include "support/DrawnClicks.hpp"

namespace {

using Environment = velmodels::EnvSwitchEnvironment;

// create_directories accepts a directory that already exists, so a test can ask for a path without
// relying on an earlier one having made the folder.
std::string screenshot(const std::string& name) {
    std::filesystem::create_directories(VC_SCREENSHOT_DIR);
    return std::string(VC_SCREENSHOT_DIR) + "/" + name + ".png";
}

class EnvSwitchScreenTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the window already exists when it gets its
    // root. The target environment is set to production because the shared manager outlives a test
    // and the first Confirm click relies on that value. Both callbacks only write to steps.
    EnvSwitchScreenTest() {
        uikit::RunLoop::main().setClockForTesting(std::make_shared<runtime::ManualClock>());
        velmodels::VelEnvironmentManager::shared().setTargetEnvironment(Environment::production);
        model = vc::EnvSwitchViewModel::make({
            .clearEnvironment = [this] { steps.push_back("clear"); },
            .saveUserPreference = [this](Environment e) { steps.push_back("save " + std::string(e.name())); },
        });
        auto screen = std::make_shared<swiftui::UIHostingController>(vc::EnvSwitchView{model});
        window->setRootViewController(uikit::UINavigationController::withRoot(screen));
    }
    // The queue is drained while steps, model and window still exist, because members are
    // destroyed after this body and the model's callbacks capture the fixture.
    ~EnvSwitchScreenTest() override {
        runtime::MainQueue::shared().drainForTesting();
        uikit::RunLoop::main().resetForTesting();
    }

    void frames(int count = 2) { vctest::drawFrames(frontEnd, *window, count); }
    // A failed ASSERT in a helper returns from the helper alone; the failure is recorded and the
    // test goes on with its next line.
    void clickOn(const std::string& label) { ASSERT_TRUE(vctest::clickDrawn(frontEnd, *window, label)); }

    vctest::ScopedFileRoots roots;
    std::vector<std::string> steps;
    std::shared_ptr<vc::EnvSwitchViewModel> model;
    std::shared_ptr<uikit::UIWindow> window = std::make_shared<uikit::UIWindow>();
    imguifrontend::FrontEnd frontEnd{{390, 844, 2, "environment switch", true}};
};

TEST_F(EnvSwitchScreenTest, ADeveloperPicksTheOtherEnvironmentCancelsOnceThenConfirms) {
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("env_switch")));
    // The selection still equals the target set in the constructor, so this click must leave the
    // alert down.
    clickOn("Confirm");
    EXPECT_FALSE(model->showingConfirmAlert.get()) << "disabled on the environment in force";

    clickOn("Sandbox");
    EXPECT_EQ(model->selectedEnvironment.get(), Environment::sandbox);
    clickOn("Confirm");
    ASSERT_TRUE(model->showingConfirmAlert.get());
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("env_switch_alert")));
    clickOn("Cancel");
    EXPECT_FALSE(model->showingConfirmAlert.get());
    // Cancel must reach neither callback.
    EXPECT_TRUE(steps.empty());

    clickOn("Confirm");
    ASSERT_TRUE(model->showingConfirmAlert.get());
    clickOn("Confirm");  // the alert's, drawn on top
    EXPECT_FALSE(model->showingConfirmAlert.get());
    // One vector takes both callbacks, so this also checks their order: the preference is saved
    // before the environment is cleared.
    EXPECT_EQ(steps, (std::vector<std::string>{"save sandbox", "clear"}));
}

}  // namespace
