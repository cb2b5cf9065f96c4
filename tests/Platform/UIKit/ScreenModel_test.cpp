/*
 * Drives the UIKit-style screen model without a display: presentation and navigation, alerts,
 * timers, animations, touches, tables, switches, sheets and mail. Calls that change the controller
 * hierarchy take effect at once, while their completions and alert handlers wait on the main queue
 * until the test drains it. Timers and animations follow a manual clock, so a test moves time
 * forward and then drains to see the effect. The send methods stand in for the user's input.
 * Because the run loop, the main queue and the mail sender are shared across the process, tests
 * must leave them as they found them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "UIKit/MFMailComposeViewController.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UIGestureRecognizer.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UISwitch.hpp"
#include "UIKit/UITableView.hpp"
#include "UIKit/UIWindow.hpp"

namespace {

using namespace uikit;
using namespace std::chrono_literals;

// The test thread is the main thread; time moves only when the test says.
class ScreenModelTest : public ::testing::Test {
protected:
    // The clock is declared further down, but its default initializer runs before this constructor
    // body, so it already exists here.
    ScreenModelTest() { RunLoop::main().setClockForTesting(clock); }
    ~ScreenModelTest() override {
        // Drains first, so that leftover completions run before the run loop is reset and can't
        // reach the next test.
        drain();
        RunLoop::main().resetForTesting();
    }

    static void drain() { runtime::MainQueue::shared().drainForTesting(); }
    // Moving the clock alone isn't enough: the drain lets the work that has become due run before
    // the test looks at the result.
    void advance(runtime::Clock::Duration by) {
        clock->advance(by);
        drain();
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
};

TEST_F(ScreenModelTest, PresentationCompletionsRunAfterTheHierarchyChangedAndNotInsideTheCall) {
    auto root = std::make_shared<UIViewController>();
    auto sheet = std::make_shared<UIViewController>();
    std::vector<std::string> events;

    root->present(sheet, true, [&] {
        events.push_back(root->presentedViewController() == sheet ? "presented" : "not presented");
    });
    EXPECT_TRUE(events.empty()) << "the completion waits for the transition";
    // The link to the presenter is set inside the call, before the completion has run.
    EXPECT_EQ(sheet->presentingViewController(), root);
    drain();

    // Dismissing from the presented controller goes through its presenter.
    sheet->dismiss(true, [&] {
        events.push_back(root->presentedViewController() ? "still presented" : "dismissed");
        // What a completion presents next starts from the new top.
        root->present(std::make_shared<UIViewController>(), true);
    });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Still just the "presented" entry: the sheet is already gone from the hierarchy, but the
    // completion of the dismissal is waiting for the drain.
    EXPECT_EQ(events.size(), 1u);
    drain();

    EXPECT_EQ(events, (std::vector<std::string>{"presented", "dismissed"}));
    // The screen presented from within the completion is up, so a completion may present again
    // straight away.
    EXPECT_NE(root->presentedViewController(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ScreenModelTest, PresentingTwiceFromOnePlaceIsIgnoredAndContainedControllersPresentThroughTheirContainer) {
    auto root = std::make_shared<UIViewController>();
    auto menu = std::make_shared<UIViewController>();
    auto navigation = UINavigationController::withRoot(menu);
    root->present(navigation, true);
    bool secondCompletionRan = false;
    // The root already presents the navigation controller, so this call is dropped together with
    // its completion, which doesn't run even after the drain.
    root->present(std::make_shared<UIViewController>(), true, [&] { secondCompletionRan = true; });
    drain();
    EXPECT_FALSE(secondCompletionRan);
    EXPECT_EQ(root->presentedViewController(), navigation);

    // The menu inside the navigation controller presents a screen; "dismiss
    // from the menu" closes that screen first, then the whole sheet.
    auto screen = std::make_shared<UIViewController>();
    menu->present(screen, true);
    EXPECT_EQ(menu->presentedViewController(), screen);
    // The menu sits inside the navigation controller, so the container becomes the presenter
    // although the call was made on the menu.
    EXPECT_EQ(screen->presentingViewController(), navigation);
    menu->dismiss(true);
    EXPECT_EQ(menu->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), navigation);
    // Nothing is presented above the menu any more, so the same call now reaches the sheet that
    // contains it and closes that.
    menu->dismiss(true);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ScreenModelTest, DismissingAPresenterTakesEverythingPresentedAboveIt) {
    auto root = std::make_shared<UIViewController>();
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    root->present(first, false);
    first->present(second, false);
    // One call on the bottom presenter clears both levels. No drain is needed, because the links
    // between controllers change inside the call.
    root->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

TEST_F(ScreenModelTest, NavigationPushesAndPopsButNeverPopsTheRoot) {
    auto root = std::make_shared<UIViewController>();
    auto detail = std::make_shared<UIViewController>();
    auto navigation = UINavigationController::withRoot(root);
    auto window = std::make_shared<UIWindow>();
    // Being the root of a window is what makes the controller inside the navigation stack visible.
    window->setRootViewController(navigation);
    EXPECT_TRUE(root->isVisible());

    navigation->pushViewController(detail, true);
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_EQ(detail->navigationController(), navigation);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(root->isVisible());

    EXPECT_EQ(navigation->popViewController(true), detail);
    EXPECT_EQ(detail->navigationController(), nullptr);
    EXPECT_TRUE(root->isVisible());
    // With just the root left, a pop returns null and the stack keeps its one entry.
    EXPECT_EQ(navigation->popViewController(true), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ScreenModelTest, AlertActionsKeepTheirStylesAndRunTheirHandlerAfterTheAlertIsGone) {
    auto root = std::make_shared<UIViewController>();
    auto alert = std::make_shared<UIAlertController>("Reset Cloud Data", "Are you sure?", UIAlertController::Style::alert);
    std::vector<std::string> ran;
    // Each of the three actions gets its own copy, all writing to the same list. The suffix would
    // reveal a handler that ran while the alert was still presented.
    const auto handler = [&](const UIAlertAction& action) {
        ran.push_back(action.title + (root->presentedViewController() ? " while shown" : ""));
    };
    alert->addAction({"OK", UIAlertAction::Style::defaultStyle, handler});
    alert->addAction({"Cancel", UIAlertAction::Style::cancel, handler});
    alert->addAction({"Reset", UIAlertAction::Style::destructive, handler});
    EXPECT_EQ(alert->actions()[0].style, UIAlertAction::Style::defaultStyle);
    EXPECT_EQ(alert->actions()[1].style, UIAlertAction::Style::cancel);
    EXPECT_EQ(alert->actions()[2].style, UIAlertAction::Style::destructive);
    EXPECT_EQ(alert->sheetPresentationController(), nullptr) << "an alert is never a sheet";

    root->present(alert, true);
    // The button is found by its title. True means that it exists, not that its handler has run;
    // the handler waits for the drain.
    ASSERT_TRUE(alert->sendAction("Reset"));
    EXPECT_TRUE(ran.empty());
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"Reset"});
    EXPECT_FALSE(alert->sendAction("Missing"));
}

TEST_F(ScreenModelTest, ARepeatingTimerTicksOnTheRunLoopClockAndStopsWhenItsOwnerGoes) {
    struct Owner {
        int ticks = 0;
        std::shared_ptr<Timer> timer;
        // Invalidating here ties the timer's life to its owner, so releasing the owner is enough
        // to stop the ticks.
        ~Owner() { timer->invalidate(); }
    };
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weakOwner = owner;
    int ticksAfterRelease = 0;
    // The callback holds the owner weakly. A strong reference would close a cycle from owner to
    // timer to callback, and the destructor that stops the timer would never run.
    owner->timer = Timer::scheduledTimer(200ms, true, [weakOwner, &ticksAfterRelease](Timer&) {
        if (auto o = weakOwner.lock()) {
            ++o->ticks;
        } else {
            ++ticksAfterRelease;
        }
    });
    std::weak_ptr<Timer> weakTimer = owner->timer;

    // One millisecond short of the 200 ms interval, to show that the tick comes at the boundary
    // and not before it.
    advance(199ms);
    EXPECT_EQ(owner->ticks, 0);
    advance(1ms);
    EXPECT_EQ(owner->ticks, 1);
    advance(200ms);
    advance(200ms);
    EXPECT_EQ(owner->ticks, 3);
    // One second spans five intervals but adds a single tick, from 3 to 4.
    advance(1s);  // a busy loop skips the missed ticks instead of bursting
    EXPECT_EQ(owner->ticks, 4);

    owner.reset();
    advance(1s);
    // A callback that ran after the owner's release would find the weak pointer empty and count
    // here, so zero means that the timer really stopped.
    EXPECT_EQ(ticksAfterRelease, 0);
    EXPECT_TRUE(weakTimer.expired()) << "the run loop lets go of an invalidated timer";
}

TEST_F(ScreenModelTest, AnimationsEaseOnTheClockAndCompleteOnce) {
    auto window = std::make_shared<UIWindow>();
    auto badge = std::make_shared<UILabel>(CGRect{0, 0, 32, 18});
    badge->setCenter({100, 100});
    window->addSubview(badge);
    int completions = 0;
    // The block sets the final values, and the change from the old ones is spread over 1.5
    // seconds. The presentation getters tell what would be on screen in between.
    UIView::animate(1.5, 0, UIViewAnimationCurve::linear, [&] {
        badge->setCenter({110, 0});
        badge->setAlpha(0);
        badge->setTransform(CGAffineTransform::scale(0.5, 0.5));
    }, [&](bool finished) {
        EXPECT_TRUE(finished);
        ++completions;
        badge->removeFromSuperview();
    });
    EXPECT_EQ(badge->center(), (CGPoint{110, 0})) << "the model holds the final value at once";
    EXPECT_EQ(badge->presentationCenter(), (CGPoint{100, 100}));

    advance(750ms);
    // 750 ms is half of 1.5 s, and the curve is linear: y goes from 100 to 0 and stands at 50,
    // alpha from 1 to 0 at 0.5, and the scale from 1 to 0.5 at 0.75.
    EXPECT_DOUBLE_EQ(badge->presentationCenter().y, 50);
    EXPECT_DOUBLE_EQ(badge->presentationAlpha(), 0.5);
    EXPECT_DOUBLE_EQ(badge->presentationTransform().a, 0.75);
    EXPECT_EQ(completions, 0);

    advance(750ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(badge->superview(), nullptr);
    EXPECT_FALSE(badge->hasAnimations());
}

TEST_F(ScreenModelTest, HitTestingFindsTheTopmostInteractiveViewAndGesturesReachTheirActions) {
    auto window = std::make_shared<UIWindow>();
    auto below = std::make_shared<UIView>(CGRect{0, 0, 200, 200});
    auto dot = std::make_shared<UIView>(CGRect{100, 100, 50, 50});
    window->addSubview(dot);
    // Index 0 puts the view at the back, although it is added after the dot. The point tested next
    // lies in both views, so the order decides.
    window->insertSubview(below, 0);
    EXPECT_EQ(window->hitTest({120, 120}), dot);
    dot->setUserInteractionEnabled(false);
    // A view that doesn't take part in interaction is skipped, and the one behind it gets the
    // touch.
    EXPECT_EQ(window->hitTest({120, 120}), below);
    dot->setUserInteractionEnabled(true);

    int taps = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    auto pan = std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        auto& p = static_cast<UIPanGestureRecognizer&>(g);
        const CGPoint t = p.translation(window.get());
        dot->setCenter({dot->center().x + t.x, dot->center().y + t.y});
        // Resetting the translation makes the next callback report just the new movement. Without
        // it the earlier distance would be added again at each move.
        p.setTranslation({}, window.get());
    });
    dot->addGestureRecognizer(tap);
    dot->addGestureRecognizer(pan);
    tap->sendTap();
    pan->sendBegan({125, 125});
    pan->sendMoved({10, 0});
    pan->sendMoved({0, -500});  // off the window: not limited
    pan->sendEnded();
    EXPECT_EQ(taps, 1);
    // The dot's centre starts at (125, 125). The first move takes it to (135, 125) and the second,
    // by -500, to (135, -375).
    EXPECT_EQ(dot->center(), (CGPoint{135, -375}));
}

// One object serves as data source and delegate, and counts the cells it is asked for, so that a
// test can see how often the table comes back to it.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::string> titles{"Environment", "Logs"};
    std::vector<IndexPath> selected;
    int cellsMade = 0;

    int numberOfRows(UITableView&, int) override { return static_cast<int>(titles.size()); }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("Cell", path);
        ++cellsMade;
        cell->textLabel()->setText(titles[static_cast<std::size_t>(path.row)]);
        return cell;
    }
    void didSelectRow(UITableView& table, IndexPath path) override {
        selected.push_back(path);
        // Deselecting right away means that the table reports no selected row afterwards, even
        // though the selection was delivered.
        table.deselectRow(path, true);
    }
};

TEST_F(ScreenModelTest, ATableAsksItsDataSourceOnceAndReusesCellsAfterAReload) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(UITableView::Style::insetGrouped);
    table->registerCell("Cell");
    table->setDataSource(rows);
    table->setDelegate(rows);
    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "Logs");
    // Looking up a single row made the table load both of its rows, and asking again for the count
    // or a cell would not add to this number.
    EXPECT_EQ(rows->cellsMade, 2);

    auto first = table->cellForRow({0, 0});
    rows->titles = {"Debug Options"};
    table->reloadData();
    // The same object as before the reload, now carrying the new title, so a caller holding a cell
    // may see its content change.
    EXPECT_EQ(table->cellForRow({0, 0}), first) << "a reloaded row reuses a cell";
    EXPECT_EQ(first->textLabel()->text(), "Debug Options");
    // The reload left a single row, so a path past the end gives null instead of an exception.
    EXPECT_EQ(table->cellForRow({0, 1}), nullptr);

    table->sendSelectRow({0, 0});
    // Row 5 doesn't exist, so the delegate isn't told and the count below stays at one.
    table->sendSelectRow({0, 5});
    EXPECT_EQ(rows->selected.size(), 1u);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_THROW(table->dequeueReusableCell("Unregistered", {0, 0}), std::invalid_argument);
}

TEST_F(ScreenModelTest, ASwitchRunsItsActionsOnlyForTheUsersFlip) {
    auto toggle = std::make_shared<UISwitch>();
    std::vector<bool> seen;
    toggle->addValueChangedAction([&](UISwitch& s) { seen.push_back(s.isOn()); });
    toggle->setOn(true);
    toggle->sendToggle();
    // setOn(true) changes the switch silently. The toggle then flips it to false and reports that,
    // so a single entry is expected.
    EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST_F(ScreenModelTest, SheetDetentsResolveAgainstTheLargestHeightAndStylesDecideWhetherThereIsASheet) {
    auto controller = std::make_shared<UIViewController>();
    // A plain pointer to an object that belongs to the controller, used here while the controller
    // is alive.
    auto* sheet = controller->sheetPresentationController();
    ASSERT_NE(sheet, nullptr);
    sheet->detents = {UISheetPresentationController::Detent::custom(
                          "debugMenuThreeQuarter",
                          [](const auto& context) -> std::optional<CGFloat> { return context.maximumDetentValue * 0.71; }),
                      UISheetPresentationController::Detent::large()};
    sheet->selectedDetentIdentifier = "debugMenuThreeQuarter";
    // The resolver receives the largest height and returns 0.71 of it, so 1000 gives 710.
    EXPECT_DOUBLE_EQ(sheet->resolvedHeight(1000), 710);
    sheet->selectedDetentIdentifier = UISheetPresentationController::largeIdentifier;
    EXPECT_DOUBLE_EQ(sheet->resolvedHeight(1000), 1000);

    controller->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
    // A full screen presentation has no sheet, so code that configures detents must expect null
    // here.
    EXPECT_EQ(controller->sheetPresentationController(), nullptr);
}

class MailDelegate : public MFMailComposeViewControllerDelegate {
public:
    std::vector<MFMailComposeResult> results;
    void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                        std::exception_ptr) override {
        results.push_back(result);
        // The composer doesn't close itself: dismissing it is the delegate's job, and doing it
        // here leaves the root free to present the next one.
        controller.dismiss(true);
    }
};

TEST_F(ScreenModelTest, MailCanBeSentOnlyThroughAHostsSenderAndTheDelegateHearsHowItEnded) {
    EXPECT_FALSE(MFMailComposeViewController::canSendMail()) << "no mail account of its own";
    std::vector<MailMessage> sent;
    bool failNext = false;
    // The sender is set for the whole process and captures locals of this test by reference, so it
    // has to be removed before the test ends.
    MFMailComposeViewController::setSender([&](const MailMessage& message) {
        if (failNext) {
            // Thrown before the message is stored, so the second round reports failed and adds
            // nothing to sent.
            throw std::runtime_error("no route");
        }
        sent.push_back(message);
    });
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());

    auto delegate = std::make_shared<MailDelegate>();
    auto root = std::make_shared<UIViewController>();
    for (bool fail : {false, true}) {
        failNext = fail;
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(delegate);
        composer->setToRecipients({"dev@example.com"});
        composer->setSubject("Log dump");
        composer->setMessageBody("text", false);
        root->present(composer, true);
        composer->sendSend();
        // If this second call got through, results would hold four entries instead of two.
        composer->sendSend();  // a finished composer says nothing more
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    EXPECT_EQ(delegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResult::sent, MFMailComposeResult::failed}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].toRecipients, std::vector<std::string>{"dev@example.com"});
    EXPECT_EQ(sent[0].subject, "Log dump");
    EXPECT_FALSE(sent[0].isHTML);

    // An empty function removes the sender, after which the composer can't send mail again.
    MFMailComposeViewController::setSender({});
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
}

}  // namespace
