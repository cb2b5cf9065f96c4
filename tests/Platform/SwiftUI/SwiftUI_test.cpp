/*
 * Exercises declarative views through the controller that hosts them: when a body is evaluated
 * again, how taps and selections reach the model, how environment values pass down the tree, and
 * how links push new screens. A change to a published field or to a State marks the screen as
 * outdated, and the next render evaluates its body anew. Screens are values that get copied into
 * the host, so whatever a test wants to watch from outside lives behind a shared pointer or a
 * State. The main queue and the run loop are shared by the whole process, so the fixture installs
 * a manual clock before each test and cleans both up afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "SwiftUI/ObservableObject.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "SwiftUI/View.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UINavigationController.hpp"

namespace {

using namespace swiftui;

// Each published field is given its owner, through which it announces changes. `current` equals
// the initial selection, so the screen starts with nothing to confirm. `calls` is a plain vector:
// appending to it announces nothing and causes no new evaluation.
class Choice : public ObservableObject {
public:
    Published<int> selected{*this, 1};
    Published<bool> showingAlert{*this, false};
    const int current = 1;
    std::vector<std::string> calls;
};

// A screen in the shape the debug screens take: a picker, a button disabled
// while nothing changed, and a confirmation alert.
struct ChoiceScreen {
    std::shared_ptr<Choice> model;

    View body() const {
        // The button actions are kept in the tree and run after body() has returned, so they
        // capture their own shared pointer to the model rather than `this`.
        auto m = model;
        // The disabled state is a plain bool computed during this evaluation; it follows the
        // selection only because changing that causes a new one. The alert's "Confirm" action
        // notes whether the alert flag was still set when it ran, which lets a test check the
        // order of hiding and acting.
        return Form({
                        Section({Picker<int>("", m->selected.binding(), {{1, Text("One")}, {2, Text("Two")}})
                                     .pickerStyle(PickerStyle::inlineStyle)
                                     .labelsHidden()}),
                        Section({Button("Confirm", [m] { m->showingAlert = true; })
                                     .frame({.maxWidth = infinity})
                                     .disabled(m->selected() == m->current)}),
                    })
            .navigationTitle("Switch")
            .alert("Are you sure?", m->showingAlert.binding(),
                   {Button("Cancel", [] {}, ButtonRole::cancel),
                    Button("Confirm", [m] { m->calls.push_back(m->showingAlert() ? "alert shown" : "alert gone"); },
                           ButtonRole::destructive)},
                   "Changes are final.");
    }
};

class SwiftUITest : public ::testing::Test {
protected:
    SwiftUITest() { uikit::RunLoop::main().setClockForTesting(std::make_shared<runtime::ManualClock>()); }
    ~SwiftUITest() override {
        // Work still queued by the test runs now, before the run loop is reset, and so cannot turn
        // up in the next test.
        runtime::MainQueue::shared().drainForTesting();
        uikit::RunLoop::main().resetForTesting();
    }
};

TEST_F(SwiftUITest, PublishedFieldsAnnounceChangesAndGiveTheirCurrentValueToNewSubscribers) {
    auto model = std::make_shared<Choice>();
    int willChange = 0;
    std::vector<int> values;
    auto a = model->objectWillChange().sink([&] { ++willChange; });
    auto b = model->selected.publisher().sink([&](const int& v) { values.push_back(v); });
    model->selected = 2;
    model->selected.binding().set(1);
    EXPECT_EQ(willChange, 2);
    // The field's publisher delivers the current value on subscription and then both changes,
    // hence three entries. objectWillChange() delivers changes only, hence 2. Writing through the
    // binding counts like a direct assignment.
    EXPECT_EQ(values, (std::vector<int>{1, 2, 1}));
}

// A model with a plain field that announces its changes.
class Announcing : public ObservableObject {
public:
    int value = 0;
    // Announces first and changes second, so a listener that read `value` during the announcement
    // would still see the old number. The host gets the new one because it evaluates the body at a
    // later render.
    void bump() {
        sendObjectWillChange();
        ++value;
    }
};

// Counts its evaluations; observes `model` and its own State, reads `unobserved` without observing it.
struct CountingScreen {
    std::shared_ptr<Announcing> model;
    std::shared_ptr<Announcing> unobserved;
    // Copies of a State share one storage. That is why the button can capture a copy, and setting
    // it there still shows in the screen's next evaluation.
    State<int> taps;
    std::shared_ptr<int> evaluations;

    View body() const {
        ++*evaluations;
        // Observing happens as part of the evaluation. `unobserved` is read below without this
        // call, so its changes appear only when something else causes a new evaluation.
        observe(*model);
        return VStack({Text("Value " + std::to_string(model->value)), Text("Other " + std::to_string(unobserved->value)),
                       Text("Taps " + std::to_string(taps.get())),
                       Button("Tap", [taps = taps] { taps.set(taps.get() + 1); })});
    }
};

TEST_F(SwiftUITest, ABodyIsEvaluatedAgainOnlyWhenWhatItObservesChangesAndTheLastTreeIsDrawnOtherwise) {
    const auto model = std::make_shared<Announcing>();
    const auto unobserved = std::make_shared<Announcing>();
    const auto evaluations = std::make_shared<int>(0);
    auto host = std::make_shared<UIHostingController>(CountingScreen{model, unobserved, State<int>(0), evaluations});
    const auto frame = [&] { return host->render().texts(); };

    // The first frame evaluates the body, the other two reuse its tree.
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(*evaluations, 1) << "frames without changes draw the last tree";

    unobserved->bump();
    // The value is already 1, but the tree still says "Other 0". It catches up two lines further
    // down, when the observed model changes and the whole body runs again.
    EXPECT_EQ(frame(), (std::vector<std::string>{"Value 0", "Other 0", "Taps 0", "Tap"})) << "not observed, not evaluated";
    model->bump();
    EXPECT_EQ(frame(), (std::vector<std::string>{"Value 1", "Other 1", "Taps 0", "Tap"}));
    EXPECT_EQ(*evaluations, 2);

    ASSERT_TRUE(host->tapButton("Tap"));
    EXPECT_EQ(frame(), (std::vector<std::string>{"Value 1", "Other 1", "Taps 1", "Tap"})) << "its own state changed";
    EXPECT_EQ(*evaluations, 3);

    // Joined before the next frame, so both the announcement and the new value are complete when
    // the host renders.
    std::thread elsewhere([&] { model->bump(); });
    elsewhere.join();
    EXPECT_EQ(frame(), (std::vector<std::string>{"Value 2", "Other 1", "Taps 1", "Tap"})) << "announced on another thread";
    EXPECT_EQ(*evaluations, 4);

    // The two models swap roles: the one with value 1 is now observed, the one with value 2 only
    // read. The fresh State starts the taps at 0 again. This evaluation is the fifth; the bump of
    // the formerly observed model adds none, and the bump of the newly observed one makes it six.
    host->setRootView(CountingScreen{unobserved, model, State<int>(0), evaluations});
    EXPECT_EQ(frame(), (std::vector<std::string>{"Value 1", "Other 2", "Taps 0", "Tap"}));
    model->bump();
    frame();
    EXPECT_EQ(*evaluations, 5) << "the replaced screen's model is no longer observed";
    unobserved->bump();
    frame();
    EXPECT_EQ(*evaluations, 6);
}

TEST_F(SwiftUITest, AScreenReadsItsModelAtEveryRenderAndUserActionsRespectDisabledState) {
    auto model = std::make_shared<Choice>();
    auto host = std::make_shared<UIHostingController>(ChoiceScreen{model});
    host->render();
    EXPECT_EQ(host->navigationTitle(), "Switch");
    EXPECT_FALSE(host->tapButton("Confirm")) << "disabled while the selection is the current one";

    ASSERT_TRUE(host->selectOption("Two"));
    EXPECT_EQ(model->selected(), 2);
    // There is no render() between the selection and this tap, so the host has to bring the tree
    // up to date by itself before deciding whether the button is enabled.
    ASSERT_TRUE(host->tapButton("Confirm"));
    const auto* alert = host->presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Are you sure?");
    EXPECT_EQ(alert->message, "Changes are final.");
    EXPECT_EQ(alert->buttons[1].node().role, ButtonRole::destructive);

    // A tap hides the alert before the button's action runs.
    ASSERT_TRUE(host->tapAlertButton("Confirm"));
    EXPECT_EQ(model->calls, std::vector<std::string>{"alert gone"});
    EXPECT_EQ(host->presentedAlert(), nullptr);

    // Choosing the current option again disables the button, so the state works in both
    // directions.
    ASSERT_TRUE(host->selectOption("One"));
    EXPECT_FALSE(host->tapButton("Confirm"));
}

TEST_F(SwiftUITest, EnvironmentModifiersReachDescendantsAndTheInnermostWins) {
    // Text "a" has no modifiers and takes everything from the stack. Text "b" sets its own font
    // and colour but still inherits `disabled`.
    const View tree = VStack({Text("a"), Text("b").font(Font::caption()).foregroundColor(Color::red())})
                          .font(Font::system(Font::TextStyle::caption, Font::Design::monospaced))
                          .foregroundColor(Color::green().opacity(0.5))
                          .disabled(true);
    std::vector<Environment> seen;
    tree.walk([&](const View& v, const Environment& env) {
        if (v.kind() == View::Kind::text) {
            seen.push_back(env);
        }
        return true;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].font->design, Font::Design::monospaced);
    EXPECT_DOUBLE_EQ(seen[0].foregroundColor->ui.a, 0.5);
    EXPECT_TRUE(seen[0].disabled);
    // The nearer font replaces the outer one as a whole: nothing of the monospaced design is
    // carried over into it.
    EXPECT_EQ(seen[1].font->design, Font::Design::standard);
    EXPECT_EQ(seen[1].foregroundColor, Color::red());
}

// Counts its own appearances and disappearances. The callbacks capture copies of the States, which
// share their storage with the view, so the counts remain readable from outside.
struct Counter {
    State<int> appeared{0};
    State<int> disappeared{0};

    View body() const {
        return Text("Shown " + std::to_string(appeared.get()))
            .onAppear([a = appeared] { a.set(a.get() + 1); })
            .onDisappear([d = disappeared] { d.set(d.get() + 1); })
            .navigationTitle("Detail")
            .navigationBarTitleDisplayMode(TitleDisplayMode::inlineMode)
            .toolbar({{ToolbarPlacement::trailing, Button(HStack({Text("Old"), Image("doc.on.doc")}), [] {})}});
    }
};

TEST_F(SwiftUITest, LinksPushAHostedDestinationThatKeepsItsStateAndSeesItsAppearance) {
    std::shared_ptr<Counter> built;
    const View list = List({Section({NavigationLink(Text("agents"), [&] {
                                         Counter counter;
                                         // Only records that the closure ran; the pointer stays
                                         // null until the link is followed.
                                         built = std::make_shared<Counter>(counter);
                                         return View(counter);
                                     })},
                                    Text("agent").font(Font::headline()))})
                          .navigationTitle("Power Sync Data");
    auto host = std::make_shared<UIHostingController>(list);
    auto navigation = uikit::UINavigationController::withRoot(host);
    auto presenter = std::make_shared<uikit::UIViewController>();
    presenter->present(navigation, false);
    EXPECT_EQ(built, nullptr) << "a destination is built only when followed";

    ASSERT_TRUE(host->tapLink("agents"));
    auto detail = std::dynamic_pointer_cast<UIHostingController>(navigation->topViewController());
    ASSERT_NE(detail, nullptr);
    // The text already says 1 at the first render, so the appearance was counted before it. The
    // second render gives the same text: rendering again is not another appearance.
    EXPECT_EQ(detail->render().texts(), std::vector<std::string>{"Shown 1"});
    EXPECT_EQ(detail->render().texts(), std::vector<std::string>{"Shown 1"}) << "state survives a re-render";
    EXPECT_EQ(detail->navigationTitle(), "Detail");
    ASSERT_EQ(detail->navigationItem().rightBarButtonItems.size(), 1u);
    // The button's label is a stack of a text and an image, and the bar item has to expose the two
    // separately.
    EXPECT_EQ(detail->navigationItem().rightBarButtonItems[0]->displayText(), "Old");
    EXPECT_EQ(detail->navigationItem().rightBarButtonItems[0]->image()->systemName, "doc.on.doc");
    EXPECT_EQ(host->navigationTitle(), "Power Sync Data") << "the pushed title stays the destination's";

    // Points into the view that `detail` holds. The local shared pointer keeps that controller
    // alive after the pop, so the count can still be read.
    const Counter* screen = detail->rootView().as<Counter>();
    ASSERT_NE(screen, nullptr);
    navigation->popViewController(true);
    EXPECT_EQ(screen->disappeared.get(), 1);
}

}  // namespace
