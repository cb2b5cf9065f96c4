/*
 * Drives the debug overlay on simulated time: a monitor polls the session status, a view model
 * turns it into two colours, and a dot in the window draws them and answers drags and taps. The
 * tests that need a dot install it through one helper, act on it, and drain the main queue where
 * the effect arrives through it. The run loop's clock, the injected slots, the interface idiom and
 * the user defaults are shared by the whole process, so they are reset around the tests that touch
 * them. The last test stands apart and covers the switch that turns the tools on or off.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIUserInterfaceIdiom.hpp"
#include "UIKit/UIWindow.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/debug/CircleView.hpp"
#include "VeloraCloud/debug/SheetViewController.hpp"
#include "VeloraCloud/debug/VelDebugTools.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace std::chrono_literals;
using uikit::UIColor;
using vc::Debug_SessionStatus;

// The sessions differ in the anonymous flag alone, so a difference in colour between two of them
// can come from nothing else. The fixed user id is looked up again in the menu test.
supabase::Session sessionOf(bool anonymous) {
    supabase::Session session;
    session.accessToken = "header.claims.signature";
    session.user.id = "5e55e55e-0000-4000-8000-000000000001";
    session.user.isAnonymous = anonymous;
    return session;
}

// The test thread is the main thread; the run loop's time moves only when
// the test says.
class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() {
        // Comes before a test creates a monitor or a dot, so their timers and animations run on
        // the manual clock.
        uikit::RunLoop::main().setClockForTesting(clock);
        InjectedValues::supabaseClient().resetForTesting();
        InjectedValues::dtoDataSourceLogger().resetForTesting();
        // Gives a tap a screen to present from; the test without a root screen takes it away
        // again.
        window->setRootViewController(std::make_shared<uikit::UIViewController>());
    }
    // The order matters: the window goes first, then whatever is still queued runs while the
    // manual clock is in place, and the run loop is reset last.
    ~OverlayTest() override {
        window.reset();
        drain();
        InjectedValues::dtoDataSourceLogger().resetForTesting();
        uikit::RunLoop::main().resetForTesting();
    }

    static void drain() { runtime::MainQueue::shared().drainForTesting(); }
    // A timer that fires may leave work on the main queue, so the queue is drained before the
    // caller looks at the result.
    void advance(runtime::Clock::Duration by) {
        clock->advance(by);
        drain();
    }
    // Passes on the demo factory alone and leaves the remaining hooks empty, which the
    // second-install test relies on.
    void install(vc::DebugScreenHooks::ScreenFactory demo = {}) {
        vc::addSessionDebugView(window, std::move(demo), {}, {}, {}, {}, {});
    }
    // Searches the window afresh at each call, so a second dot or a missing one shows up in the
    // count.
    std::vector<std::shared_ptr<vc::CircleView>> dots() const {
        std::vector<std::shared_ptr<vc::CircleView>> found;
        for (const auto& view : window->subviews()) {
            if (auto dot = std::dynamic_pointer_cast<vc::CircleView>(view)) {
                found.push_back(dot);
            }
        }
        return found;
    }
    // Badges are told from other labels by their text.
    std::vector<std::shared_ptr<uikit::UILabel>> badges() const {
        std::vector<std::shared_ptr<uikit::UILabel>> found;
        for (const auto& view : window->subviews()) {
            if (auto label = std::dynamic_pointer_cast<uikit::UILabel>(view); label && label->text() == "DTO") {
                found.push_back(label);
            }
        }
        return found;
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<uikit::UIWindow> window = std::make_shared<uikit::UIWindow>();
};

TEST_F(OverlayTest, EachStatusHasItsColoursAndKeepsTheSessionOnlyWhenItCarriesOne) {
    const struct {
        Debug_SessionStatus status;
        UIColor general;
        UIColor centre;
        bool keepsSession;
    } cases[] = {
        {Debug_SessionStatus::hasSession(sessionOf(true)), UIColor::green(), UIColor::clear(), true},
        {Debug_SessionStatus::hasSession(sessionOf(false)), UIColor::green(), UIColor::white(), true},
        {Debug_SessionStatus::expiredSession(sessionOf(true)), UIColor::orange(), UIColor::clear(), true},
        {Debug_SessionStatus::expiredSession(sessionOf(false)), UIColor::orange(), UIColor::white(), true},
        {Debug_SessionStatus::noSession(), UIColor::red(), UIColor::clear(), false},
        {Debug_SessionStatus::error(), UIColor::black(), UIColor::clear(), false},
    };
    // Polling is never started here, so the model changes through apply alone.
    auto model = vc::CircleViewModel::make(vc::SessionMonitor::make([] { return Debug_SessionStatus::error(); }));
    for (const auto& c : cases) {
        // Starts every case from green, white and a kept session. For noSession the ring must then
        // turn red, the centre clear and the session go; without this step a status that forgot to
        // clear something could pass.
        model->apply(Debug_SessionStatus::hasSession(sessionOf(false)));
        model->apply(c.status);
        EXPECT_EQ(model->generalColor.get(), c.general) << static_cast<int>(c.status.kind());
        EXPECT_EQ(model->isAnonymousColor.get(), c.centre) << static_cast<int>(c.status.kind());
        EXPECT_EQ(model->session.has_value(), c.keepsSession) << static_cast<int>(c.status.kind());
    }
}

TEST_F(OverlayTest, TheDotIsBlackUntilTheFirstTickThenPollsFiveTimesASecondUntilTheMonitorGoes) {
    int polls = 0;
    auto monitor = vc::SessionMonitor::make([&] {
        ++polls;
        return Debug_SessionStatus::hasSession(sessionOf(false));
    });
    // Starting does not poll at once: the count is still 0 at 199 ms and becomes 1 at 200 ms.
    monitor->startPolling();
    auto model = vc::CircleViewModel::make(monitor);
    EXPECT_EQ(model->generalColor.get(), UIColor::black());
    EXPECT_EQ(model->isAnonymousColor.get(), UIColor::clear()) << "the monitor's first status is an error";

    advance(199ms);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(model->generalColor.get(), UIColor::black());
    advance(1ms);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(model->generalColor.get(), UIColor::green());
    for (int i = 0; i < 4; ++i) {
        advance(200ms);
    }
    // One poll at 200 ms and four more steps of 200 ms make five in the first second.
    EXPECT_EQ(polls, 5) << "every tick polls, changed or not";

    // Keeps the timer alive beyond its monitor, so that its state can still be asked for.
    auto timer = monitor->timer;
    model.reset();
    monitor.reset();
    EXPECT_FALSE(timer->isValid());
    // Another second would bring five more polls if the timer were still running.
    advance(1s);
    EXPECT_EQ(polls, 5);
}

TEST_F(OverlayTest, WithoutAClientTheDotIsBlackAndTheMissingClientIsLoggedOncePerChange) {
    vctest::LogCapture logs;
    // The fixture has reset the client slot and no client is set, so every reading is an error.
    // The source remembers what it reported: five readings leave one line, not five.
    auto source = vc::SessionMonitor::defaultStatusSource();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(source().kind(), Debug_SessionStatus::Kind::error);
    }
    int lines = 0;
    for (const auto& line : logs.lines()) {
        // The comparison adds 1 for a matching line and 0 for any other.
        lines += line.find("No supabaseClient") != std::string::npos;
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(OverlayTest, ASecondInstallBringsTheFirstDotToTheFrontWithItsOwnHooks) {
    int firstDemo = 0;
    install([&] {
        ++firstDemo;
        return std::make_shared<uikit::UIViewController>();
    });
    ASSERT_EQ(dots().size(), 1u);
    auto dot = dots().front();
    EXPECT_EQ(dot->frame(), uikit::CGRect(100, 100, 50, 50));
    // Covers the dot with a later view; otherwise it would be in front already and the next check
    // would prove nothing.
    window->addSubview(std::make_shared<uikit::UIView>(uikit::CGRect(0, 0, 10, 10)));
    // This factory does not touch the counter, so the count of 1 below shows that the first
    // factory was kept.
    install([] { return std::make_shared<uikit::UIViewController>(); });
    ASSERT_EQ(dots().size(), 1u);
    EXPECT_EQ(window->subviews().back(), dot);
    ASSERT_TRUE(dot->hooks.getDemoViewController);
    dot->hooks.getDemoViewController();
    EXPECT_EQ(firstDemo, 1);
    // The first install gave no onboarding hook, and the second has not filled it in.
    EXPECT_FALSE(dot->hooks.getOnboardingViewController);
}

TEST_F(OverlayTest, TheDotDrawsARingAndRedrawsWhenItsColoursChange) {
    install();
    auto dot = dots().front();
    auto model = dot->viewModel;
    model->apply(Debug_SessionStatus::hasSession(sessionOf(true)));
    drain();
    // Asking for the display list also carries out a pending drawing, which is why needsDisplay is
    // false when the first step begins.
    const auto& commands = dot->displayList();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].rect, uikit::CGRect(0, 0, 50, 50));
    EXPECT_EQ(commands[0].color, UIColor::green());
    // The centre is half as wide as the dot and sits in its middle: 12.5 + 25 + 12.5 = 50.
    EXPECT_EQ(commands[1].rect, uikit::CGRect(12.5, 12.5, 25, 25));
    EXPECT_EQ(commands[1].color, UIColor::clear());

    // Each step sets one colour alone, so each of the two redraws is seen on its own.
    const struct {
        const char* change;
        std::function<void()> set;
        UIColor ring;
        UIColor centre;
    } steps[] = {
        {"centre only", [&] { model->isAnonymousColor = UIColor::white(); }, UIColor::green(), UIColor::white()},
        {"ring only", [&] { model->generalColor = UIColor::orange(); }, UIColor::orange(), UIColor::white()},
    };
    // The steps build on each other: the ring step expects the white centre that the step before
    // it left.
    for (const auto& step : steps) {
        ASSERT_FALSE(dot->needsDisplay()) << "the last drawing is current";
        step.set();
        drain();
        EXPECT_TRUE(dot->needsDisplay()) << step.change;
        const auto& redrawn = dot->displayList();
        ASSERT_EQ(redrawn.size(), 2u) << step.change;
        EXPECT_EQ(redrawn[0].color, step.ring) << step.change;
        EXPECT_EQ(redrawn[1].color, step.centre) << step.change;
    }
}

TEST_F(OverlayTest, ADragMovesTheDotByItsTranslationWithoutLimit) {
    install();
    auto dot = dots().front();
    // The pan recogniser is the first on the dot and the tap recogniser the last; the tests below
    // fetch the tap with back().
    auto pan = std::dynamic_pointer_cast<uikit::UIPanGestureRecognizer>(dot->gestureRecognizers().front());
    ASSERT_TRUE(pan);
    pan->sendPan({-1000, 30});
    // The dot starts at 100 and is 50 wide, so its centre is at 125. The drag takes it to x = -875
    // and y = 155, far outside the window, and nothing holds it back.
    EXPECT_EQ(dot->center().x, 125 - 1000);
    EXPECT_EQ(dot->center().y, 125 + 30);
}

TEST_F(OverlayTest, EachLoggerSignalFliesABadgeThatIsGoneWhenItsAnimationEnds) {
    auto logger = std::make_shared<vccommon::InMemoryDTODataSourceLogger>();
    InjectedValues::dtoDataSourceLogger().set(logger);
    install();
    auto dot = dots().front();
    // Two signals before a single drain must give two badges; they are not merged into one.
    logger->logWarning("stale", "details");
    logger->logWarning("stale again", "details");
    drain();
    auto flying = badges();
    ASSERT_EQ(flying.size(), 2u);
    for (const auto& badge : flying) {
        EXPECT_EQ(badge->frame().size.width, 32);
        EXPECT_EQ(badge->frame().size.height, 18);
        // The clock has not moved since the badge was added, so the presentation centre is still
        // the start of the flight, while center() and alpha() already hold the values at its end.
        const auto start = badge->presentationCenter();
        EXPECT_EQ(start.x, dot->center().x);
        // Half the dot's height above its centre, which is its top edge: 125 - 25 = 100. The badge
        // then rises by 100 to y = 0 and drifts sideways by at most 20.
        EXPECT_EQ(start.y, dot->center().y - 25);
        EXPECT_EQ(badge->center().y, start.y - 100);
        EXPECT_LE(std::abs(badge->center().x - start.x), 20);
        EXPECT_EQ(badge->alpha(), 0);
    }
    // At least the dot and the two badges are in the window.
    EXPECT_GT(window->subviews().size(), 2u);
    advance(1500ms);
    drain();
    EXPECT_TRUE(badges().empty());
}

TEST_F(OverlayTest, ATapOpensTheMenuAsASheetFromTheTopmostScreen) {
    // Set before the first tap of this test, because the height factor is settled once and then
    // kept.
    uikit::setCurrentUserInterfaceIdiom(uikit::UIUserInterfaceIdiom::phone);
    auto presented = std::make_shared<uikit::UIViewController>();
    // Puts a screen over the root, so the topmost one is no longer the root, and the menu has to
    // appear on the presented screen.
    window->rootViewController()->present(presented, false);
    drain();
    install();
    auto dot = dots().front();
    dot->viewModel->apply(Debug_SessionStatus::hasSession(sessionOf(false)));
    auto tap = std::dynamic_pointer_cast<uikit::UITapGestureRecognizer>(dot->gestureRecognizers().back());
    ASSERT_TRUE(tap);
    tap->sendTap();
    auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(presented->presentedViewController());
    ASSERT_TRUE(navigation);
    auto menu = std::dynamic_pointer_cast<vc::SheetViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->viewModel);
    EXPECT_EQ(menu->viewModel->emailSubject, "Log dump");
    EXPECT_FALSE(menu->viewModel->emailAddress.empty());
    ASSERT_TRUE(menu->viewModel->session);
    // The session that was applied to the dot's model has travelled on into the menu's model.
    EXPECT_EQ(menu->viewModel->session->user.id, "5e55e55e-0000-4000-8000-000000000001");

    auto* sheet = navigation->sheetPresentationController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->detents.size(), 2u);
    EXPECT_EQ(sheet->detents[0].identifier, "debugMenuThreeQuarter");
    EXPECT_EQ(sheet->detents[1].identifier, uikit::UISheetPresentationController::largeIdentifier);
    EXPECT_EQ(sheet->selectedDetentIdentifier, "debugMenuThreeQuarter");
    EXPECT_TRUE(sheet->prefersGrabberVisible);
    EXPECT_FALSE(sheet->prefersScrollingExpandsWhenScrolledToEdge);
    EXPECT_EQ(sheet->preferredCornerRadius, 34);
    // With 1000 as the tallest height a phone gives 710, a factor of 0.71. The tablet test below
    // expects 810.
    EXPECT_DOUBLE_EQ(sheet->resolvedHeight(1000), 710);
    // The idiom belongs to the process, so it is put back for the tests that follow.
    uikit::setCurrentUserInterfaceIdiom(uikit::UIUserInterfaceIdiom::unspecified);
}

TEST_F(OverlayTest, OnATabletTheMenuSheetTakesMoreOfTheTallestHeight) {
    // The factor is settled once per process, so the tablet's is read in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, and its exit code is the only result that comes back: 0
    // for a height of 810, and 1 for any other height or for a missing menu or sheet. The empty
    // pattern accepts whatever the child prints. The idiom set inside does not reach the parent,
    // so it needs no restoring.
    EXPECT_EXIT(
        {
            uikit::setCurrentUserInterfaceIdiom(uikit::UIUserInterfaceIdiom::pad);
            install();
            auto tap = std::dynamic_pointer_cast<uikit::UITapGestureRecognizer>(dots().front()->gestureRecognizers().back());
            tap->sendTap();
            auto navigation =
                std::dynamic_pointer_cast<uikit::UINavigationController>(window->rootViewController()->presentedViewController());
            auto* sheet = navigation ? navigation->sheetPresentationController() : nullptr;
            std::exit(sheet != nullptr && sheet->resolvedHeight(1000) == 810 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OverlayTest, ATapWithoutARootScreenDoesNothing) {
    window->setRootViewController(nullptr);
    install();
    auto dot = dots().front();
    const auto frame = dot->frame();
    // Starts after the install, so the check for silence covers the tap alone.
    vctest::LogCapture logs;
    auto tap = std::dynamic_pointer_cast<uikit::UITapGestureRecognizer>(dot->gestureRecognizers().back());
    tap->sendTap();
    drain();
    EXPECT_EQ(window->rootViewController(), nullptr);
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<uikit::UIView>>{dot})) << "the dot, alone and in place";
    EXPECT_EQ(dot->frame(), frame);
    EXPECT_TRUE(logs.lines().empty());
    // Nor is a menu kept back for a screen that comes later.
    auto later = std::make_shared<uikit::UIViewController>();
    // Had the tap been stored until a screen appeared, the menu would open on this one.
    window->setRootViewController(later);
    drain();
    EXPECT_EQ(later->presentedViewController(), nullptr);
}

// Follows one switch through its two sources, the stored value and the environment variable; a
// variable that reads as a Boolean wins.
TEST(VelDebugToolsTest, IsOnUnlessStoredOffAndASettingOverridesWhatIsStored) {
    vctest::ScopedFileRoots roots;
    // Clears what earlier tests may have left in the stores, so that "never written" is true
    // below.
    foundation::UserDefaults::resetStoresForTesting();
    ::unsetenv("VELORA_DEBUG_TOOLS_ENABLED");
    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_TRUE(vc::VelDebugTools::isEnabled()) << "never written";
    // If the text were read as a Boolean, it would turn the tools off.
    defaults.set("no", vc::VelDebugTools::isEnabledKey);
    EXPECT_TRUE(vc::VelDebugTools::isEnabled()) << "a text is not a Boolean";
    vc::VelDebugTools::setIsEnabled(false);
    EXPECT_FALSE(vc::VelDebugTools::isEnabled());
    ::setenv("VELORA_DEBUG_TOOLS_ENABLED", "true", 1);
    // The stored value is still false here, so the answer comes from the variable.
    EXPECT_TRUE(vc::VelDebugTools::isEnabled());
    // Stores the opposite of what the variable says next, so the false that follows can only come
    // from the variable.
    vc::VelDebugTools::setIsEnabled(true);
    ::setenv("VELORA_DEBUG_TOOLS_ENABLED", "0", 1);
    EXPECT_FALSE(vc::VelDebugTools::isEnabled()) << "a release build switches them off";
    ::setenv("VELORA_DEBUG_TOOLS_ENABLED", "maybe", 1);
    // An unreadable setting is passed over and the stored true counts again.
    EXPECT_TRUE(vc::VelDebugTools::isEnabled());
    ::unsetenv("VELORA_DEBUG_TOOLS_ENABLED");
    foundation::UserDefaults::resetStoresForTesting();
}

}  // namespace
