/*
 * Drives whole screens the way a user would: a window is drawn for some frames, a label is looked
 * up where it was drawn, and a click, drag or scroll is sent to that point. The effect is then
 * read from plain fields that the screens' callbacks write, such as the list of chosen rows.
 * Drawing has to come before looking up, since positions come from what was drawn. Most screens
 * sit on one navigation controller whose root is a debug menu, and pictures are written along the
 * way for people to look at.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "SwiftUI/ObservableObject.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/RunLoop.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UIGestureRecognizer.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UISwitch.hpp"
#include "UIKit/UITableView.hpp"
#include "UIKit/UIWindow.hpp"
#include "support/DrawnClicks.hpp"

namespace {

using namespace uikit;
using imguifrontend::FrontEnd;
using swiftui::UIHostingController;

// Creates the folder on each call, which does nothing if it exists, so a test can run alone or in
// any order. A repeated name overwrites the earlier picture.
std::string screenshot(const std::string& name) {
    std::filesystem::create_directories(VC_SCREENSHOT_DIR);
    return std::string(VC_SCREENSHOT_DIR) + "/" + name + ".png";
}

// A menu in the debug tools' shape: a header text, rows with disclosure
// indicators in coloured text, and one row with a switch.
class Menu : public UITableViewController {
public:
    Menu() : UITableViewController(UITableView::Style::insetGrouped) {}

    // Row titles and bar button names in the order they were clicked. Tests compare the whole
    // list, so a stray or doubled click shows up as well as a missing one.
    std::vector<std::string> chosen;
    // Written by the switch's action and read back when the cell is built, so a rebuilt cell shows
    // the current state.
    bool flag = false;
    std::vector<std::string> rows{"Environment", "Logs", "Debug Options", "Features", "Tab Bar Navigation (next launch)"};

    int numberOfRows(UITableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("Cell", path);
        const auto& title = rows[static_cast<std::size_t>(path.row)];
        cell->textLabel()->setText(title);
        // Index 4 is the last title in `rows`. The switch is tied to the position and not to the
        // text, so a row inserted above it would move the switch to another title.
        if (path.row == 4) {
            auto toggle = std::make_shared<UISwitch>();
            toggle->setOn(flag);
            toggle->addValueChangedAction([this](UISwitch& s) { flag = s.isOn(); });
            cell->setAccessoryView(toggle);
            // This takes away the highlight, not the selection: a click on the row's text is still
            // expected to reach didSelectRow.
            cell->setSelectionStyle(UITableViewCell::SelectionStyle::none);
        } else {
            cell->textLabel()->setTextColor(path.row == 1 ? UIColor::systemBlue() : UIColor::label());
            cell->setAccessoryType(UITableViewCell::AccessoryType::disclosureIndicator);
        }
        return cell;
    }
    void didSelectRow(UITableView& table, IndexPath path) override {
        table.deselectRow(path, true);
        chosen.push_back(rows[static_cast<std::size_t>(path.row)]);
    }

protected:
    void viewDidLoad() override {
        setTitle("Debug Menu");
        // Has to come before the first cellForRow, which dequeues under the same identifier.
        tableView()->registerCell("Cell");
        // The height of 120 is part of the lower bound that the click test sets for the first
        // rows.
        auto header = std::make_shared<UIView>(CGRect{0, 0, 390, 120});
        auto label = std::make_shared<UILabel>();
        label->setText("bundleID: com.example.app\nappVersion: 42\ndeviceID: 5B1C2F7E-0000-4000-8000-0123456789AB\n"
                       "installationID: ???\nattributionID: 9D8E7F6A-1111-4222-8333-444455556666");
        label->setFont(UIFont::systemFont(12));
        // Zero means no limit on lines. The text has five of its own, and long ones may wrap.
        label->setNumberOfLines(0);
        header->addSubview(label);
        // Pinning needs a superview, so it follows addSubview.
        label->pinEdgesToSuperview({16, 16, 16, 16});
        tableView()->setTableHeaderView(header);
        auto trash = std::make_shared<UIBarButtonItem>(UIImage::systemImage("trash"), UIBarButtonItem::Style::plain,
                                                       [this] { chosen.push_back("trash"); });
        trash->setTintColor(UIColor::systemRed());
        navigationItem().setLeftBarButtonItem(trash);
        navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
            UIBarButtonItem::SystemItem::close, [this] { chosen.push_back("close"); }));
    }
};

// A green disc with a white middle that carries no text, so it can be found only by its tag. Its
// frame puts the centre at (125, 625), where the drag in the overlay test begins.
class Dot : public UIView {
public:
    Dot() : UIView(CGRect{100, 600, 50, 50}) {}
    void draw(CGRect rect, CGContext& context) override {
        context.setFillColor(UIColor::systemGreen());
        context.fillEllipse(rect);
        context.setFillColor(UIColor::white());
        // A quarter of the width comes off each side: 50 wide gives an inset of 12.5 and a white
        // circle 25 wide.
        context.fillEllipse(rect.insetBy(rect.width() / 4, rect.width() / 4));
    }
};

// Puts a fresh menu in a window under a manual clock for each test. The members are initialised
// before the constructor body runs, and destroyed in reverse order, so the front end goes before
// the window it drew.
class FrontEndTest : public ::testing::Test {
protected:
    FrontEndTest() {
        // The run loop is shared by the whole process. It gets the manual clock before the window
        // has content, so that nothing on the screen starts on another clock.
        RunLoop::main().setClockForTesting(clock);
        window->setRootViewController(UINavigationController::withRoot(menu));
    }
    ~FrontEndTest() override {
        // Queued work may refer to the window or the menu. Running it here, in the destructor's
        // body, means the members still exist; the shared run loop is reset after that, for the
        // next test.
        drain();
        RunLoop::main().resetForTesting();
    }

    static void drain() { runtime::MainQueue::shared().drainForTesting(); }
    void frames(int count = 2) { vctest::drawFrames(frontEnd, *window, count); }
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on, and
    // its later checks may fail as a consequence.
    void clickOn(const std::string& label) { ASSERT_TRUE(vctest::clickDrawn(frontEnd, *window, label)); }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
    // The first two numbers are the window's width and height. The fixed points and bounds in the
    // tests, such as 195 for the middle and 844 * 0.29, depend on them.
    FrontEnd frontEnd{{390, 844, 2, "front end test", true}};
};

TEST_F(FrontEndTest, ClickingADrawnRowSelectsItAndTheSwitchFlipsOnlyThroughItsKnob) {
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("table")));

    const auto logs = frontEnd.locate("Logs");
    ASSERT_TRUE(logs);
    // The bar takes 44 and the header 120, so a row drawn at 164 or above would lie under one of
    // them.
    EXPECT_GT(logs->y, 44 + 120) << "rows sit below the bar and the header";
    frontEnd.click(*window, *logs);
    EXPECT_EQ(menu->chosen, std::vector<std::string>{"Logs"});

    clickOn("Tab Bar Navigation (next launch)");
    EXPECT_FALSE(menu->flag) << "the row's text does not flip the switch";
    // The knob has a label of its own, made of "switch" and the row's text. Clicking it flips the
    // flag without selecting the row, which is why the row's title stands only once in the final
    // list.
    clickOn("switch Tab Bar Navigation (next launch)");
    EXPECT_TRUE(menu->flag);
    clickOn("trash");
    clickOn("Close");
    EXPECT_EQ(menu->chosen, (std::vector<std::string>{"Logs", "Tab Bar Navigation (next launch)", "trash", "close"}));
}

TEST_F(FrontEndTest, AnAlertTakesTheClicksAndItsActionRunsAfterItClosed) {
    std::vector<std::string> ran;
    auto alert = std::make_shared<UIAlertController>("Reset Cloud Data", "Are you sure you want to reset all cloud data?",
                                                     UIAlertController::Style::alert);
    alert->addAction({"Cancel", UIAlertAction::Style::cancel, [&](const UIAlertAction&) { ran.push_back("Cancel"); }});
    alert->addAction({"Reset", UIAlertAction::Style::destructive, [&](const UIAlertAction&) { ran.push_back("Reset"); }});
    menu->present(alert, true);
    // Work queued by the presentation runs first, so that the frames after it draw the alert.
    drain();
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("alert")));

    // The rows under the alert are covered.
    const auto logs = frontEnd.locate("Logs");
    // The covered row is still found, because it is drawn under the alert. The click at its
    // position must therefore be stopped by the alert, not by a failed lookup.
    ASSERT_TRUE(logs);
    frontEnd.click(*window, *logs);
    EXPECT_TRUE(menu->chosen.empty());

    clickOn("Reset");
    // Comparing the whole list also shows that the Cancel handler did not run.
    EXPECT_EQ(ran, std::vector<std::string>{"Reset"});
    EXPECT_EQ(menu->presentedViewController(), nullptr);
}

TEST_F(FrontEndTest, TheOverlayDotIsTappedAndDraggedThroughItsRecognisers) {
    auto dot = std::make_shared<Dot>();
    // With no text to go by, the dot is looked up as "view 7", after this tag.
    dot->setTag(7);
    int taps = 0;
    dot->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; }));
    dot->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        // The cast holds because this handler is given to a pan recogniser and to nothing else.
        auto& pan = static_cast<UIPanGestureRecognizer&>(g);
        const CGPoint t = pan.translation(window.get());
        dot->setCenter({dot->center().x + t.x, dot->center().y + t.y});
        // The translation adds up over the drag, so it is set back to zero once applied. Without
        // this, readings of 10 and then 20 would move the dot by 30 instead of 20.
        pan.setTranslation({}, window.get());
    }));
    window->addSubview(dot);

    clickOn("view 7");
    EXPECT_EQ(taps, 1);
    // Starts on the dot's centre and moves by (100, -100). The centre must end exactly on the
    // pointer, however many steps the drag is split into.
    frontEnd.drag(*window, {125, 625}, {225, 525});
    EXPECT_EQ(taps, 1) << "a drag is not a tap";
    EXPECT_EQ(dot->center(), (CGPoint{225, 525}));
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("overlay")));
}

// The state behind the hosted form. The two published values announce their changes through this
// object, so the screen follows them; `confirmed` is a plain counter that the test reads and the
// screen does not show.
class Choice : public swiftui::ObservableObject {
public:
    swiftui::Published<int> selected{*this, 1};
    swiftui::Published<bool> confirming{*this, false};
    int confirmed = 0;
};

struct ChoiceScreen {
    std::shared_ptr<Choice> model;
    swiftui::View body() const {
        using namespace swiftui;
        // The closures below capture this copy of the pointer and not the struct, so they keep the
        // model alive by themselves and do not depend on how long the view value lives.
        auto m = model;
        // The Confirm button is disabled while option 1, the starting value, is selected. It only
        // raises `confirming`, and the alert bound to that flag does the rest. Neither alert
        // button lowers the flag in its own action: closing through the binding does that, as the
        // test checks.
        return Form({Section({Picker<int>("", m->selected.binding(), {{1, Text("Sandbox")}, {2, Text("Production")}})
                                  .pickerStyle(PickerStyle::inlineStyle)
                                  .labelsHidden()}),
                     Section({Button("Confirm", [m] { m->confirming = true; })
                                  .frame({.maxWidth = infinity})
                                  .disabled(m->selected() == 1)})})
            .navigationTitle("Switch Environment")
            .alert("Are you sure?", m->confirming.binding(),
                   {Button("Cancel", [] {}, ButtonRole::cancel),
                    Button("Confirm", [m] { ++m->confirmed; }, ButtonRole::destructive)},
                   "Device data will be cleared and the app will be force closed.");
    }
};

TEST_F(FrontEndTest, AHostedSwiftUIScreenIsPushedAndWorkedThroughClicks) {
    auto model = std::make_shared<Choice>();
    menu->navigationController()->pushViewController(std::make_shared<swiftui::UIHostingController>(ChoiceScreen{model}),
                                                     true);
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("swiftui_form")));
    // The disabled button is still drawn and can be found, so this click does land on it, and must
    // do nothing.
    clickOn("Confirm");
    EXPECT_FALSE(model->confirming()) << "disabled while the current one is chosen";

    clickOn("Production");
    EXPECT_EQ(model->selected(), 2);
    clickOn("Confirm");
    ASSERT_TRUE(model->confirming());
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("swiftui_alert")));
    // Two buttons named Confirm exist by now, one in the form and one in the alert. The count of 1
    // shows that the alert's was hit: the form's would have left it at 0.
    clickOn("Confirm");
    EXPECT_EQ(model->confirmed, 1);
    EXPECT_FALSE(model->confirming());

    // The back button carries the title of the screen below it, which the menu set in viewDidLoad.
    clickOn("Debug Menu");
    EXPECT_EQ(menu->navigationController()->topViewController(), menu) << "back pops";
}

// A long column of rows made from the model's data, each a button named by
// its record.
class Records : public swiftui::ObservableObject {
public:
    std::vector<int> ids;
    // Counts calls to the row builder, so a row built twice counts twice. It measures work done,
    // not distinct rows.
    int built = 0;
    // Starts at -1 because 0 is a real record.
    int tapped = -1;
};

// Describes the column by a count and two functions of the index, so no row exists until the stack
// asks for it.
struct RecordsScreen {
    std::shared_ptr<Records> model;
    swiftui::View body() const {
        using namespace swiftui;
        auto m = model;
        LazyRows rows;
        // The count is taken when the body runs, while the two functions read `ids` at the time of
        // the call. A change to `ids` therefore has to be announced, so that the body runs again
        // with the new count.
        rows.count = m->ids.size();
        rows.make = [m](std::size_t i) {
            ++m->built;
            // The button keeps the record's number and not its index, so it still reports the
            // right record after rows are inserted above.
            const int id = m->ids[i];
            return Button("Row " + std::to_string(id), [m, id] { m->tapped = id; }).padding(Edge::vertical, 4);
        };
        // Naming rows by record lets the stack recognise them after an insertion. With 500 rows
        // put in front, record 0 moves from index 0 to 500 but keeps the id "0"; an id made from
        // the index would pass to another record.
        rows.id = [m](std::size_t i) { return std::to_string(m->ids[i]); };
        return ScrollView(LazyVStack(std::move(rows), HorizontalAlignment::leading, 0));
    }
};

// The rows drawn now, by record, with where each was drawn.
std::map<int, double> drawnRows(const FrontEnd& frontEnd, const std::vector<int>& ids, const std::string& name = "Row ") {
    // The map is sorted by record, so its first and last entries are the lowest and highest record
    // drawn. Records that are not on screen are left out.
    std::map<int, double> drawn;
    for (const int id : ids) {
        if (const auto at = frontEnd.locate(name + std::to_string(id))) {
            drawn[id] = at->y;
        }
    }
    return drawn;
}

TEST_F(FrontEndTest, ALazyStackBuildsOnlyTheRowsInViewAndKeepsTheRowInViewWhenRowsArriveAbove) {
    auto model = std::make_shared<Records>();
    for (int i = 0; i < 10'000; ++i) {
        model->ids.push_back(i);
    }
    menu->navigationController()->pushViewController(std::make_shared<UIHostingController>(RecordsScreen{model}), true);
    frames();
    const auto first = drawnRows(frontEnd, model->ids);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.begin()->first, 0);
    EXPECT_LT(first.size(), 60u) << "a screenful of rows is drawn, not ten thousand";
    EXPECT_LT(model->built, 200) << "rows are built as they come into view";

    // Far down the column: the rows there are drawn, and only they, and a click reaches them.
    frontEnd.sendMouseMove({195, 400});
    // The scroll goes to whatever lies under the pointer, so the pointer is moved over the column
    // first. Negative amounts move down the column.
    frontEnd.sendScroll(-1000);
    frames(3);
    const auto middle = drawnRows(frontEnd, model->ids);
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(middle.begin()->first, 1000);
    EXPECT_LT(middle.size(), 60u);
    // Shows that there are no gaps: records 1200 to 1230, for example, must give 31 entries.
    EXPECT_EQ(middle.rbegin()->first - middle.begin()->first + 1, static_cast<int>(middle.size())) << "one run of rows";
    // The view has passed more than a thousand rows by now, so this low count means the ones
    // skipped over were never built.
    EXPECT_LT(model->built, 1000);
    ASSERT_TRUE(frontEnd.writePNG(screenshot("swiftui_lazy_middle")));
    // A row from the middle is taken because the first and last may be cut off by the edge of the
    // view, where a click could miss.
    const int target = std::next(middle.begin(), static_cast<long>(middle.size() / 2))->first;
    clickOn("Row " + std::to_string(target));
    EXPECT_EQ(model->tapped, target);

    // Rows arriving above the view leave the rows in view where they were.
    frames();
    const auto before = drawnRows(frontEnd, model->ids);
    std::vector<int> arrived;
    for (int i = 0; i < 500; ++i) {
        // These numbers lie above the existing 0 to 9999, so no two rows share an id.
        arrived.push_back(20'000 + i);
    }
    // The announcement goes out before the change, as its name asks, and the new rows are drawn in
    // the frames that follow.
    model->sendObjectWillChange();
    model->ids.insert(model->ids.begin(), arrived.begin(), arrived.end());
    frames();
    const auto after = drawnRows(frontEnd, model->ids);
    for (const auto& [id, y] : before) {
        if (y > 120 && y < 800) {  // fully in view, under the bar
            // Stops the test here if the row is gone, since at() on the next line would throw for
            // a missing key.
            ASSERT_TRUE(after.contains(id)) << "row " << id << " left the view";
            EXPECT_NEAR(after.at(id), y, 0.5) << "row " << id;
        }
    }
}

TEST_F(FrontEndTest, ALongListDrawsOnlyTheRowsInViewAndTheirClicksStillLand) {
    std::vector<int> ids;
    // Unlike the lazy column, this list is handed all its rows ready made. What is tested is
    // therefore how many are drawn, not how many are built.
    swiftui::ViewList rows;
    int tapped = -1;
    for (int i = 0; i < 1'000; ++i) {
        ids.push_back(i);
        // Framed, so that what is drawn can be counted.
        rows.push_back(swiftui::HStack({swiftui::Button("Entry " + std::to_string(i), [&tapped, i] { tapped = i; })})
                           .border(swiftui::Color::gray()));
    }
    menu->navigationController()->pushViewController(std::make_shared<UIHostingController>(swiftui::List(std::move(rows))),
                                                     true);
    frames();
    const auto first = drawnRows(frontEnd, ids, "Entry ");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.begin()->first, 0);
    EXPECT_LT(first.size(), 30u);
    EXPECT_LT(frontEnd.drawnBorders().size(), 30u) << "the rows out of view are not drawn";

    frontEnd.sendMouseMove({195, 400});
    frontEnd.sendScroll(-100);
    frames(3);
    const auto middle = drawnRows(frontEnd, ids, "Entry ");
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(middle.begin()->first, 100);
    EXPECT_LT(middle.size(), 30u);
    EXPECT_LT(frontEnd.drawnBorders().size(), 30u);
    const int target = std::next(middle.begin(), static_cast<long>(middle.size() / 2))->first;
    clickOn("Entry " + std::to_string(target));
    EXPECT_EQ(tapped, target);
}

TEST(RenderWindowToPNGTest, AWindowTreeBecomesAPictureOfItsSize) {
    auto window = std::make_shared<UIWindow>();
    auto label = std::make_shared<UILabel>(CGRect{20, 20, 200, 40});
    label->setText("Hello");
    window->addSubview(label);
    const std::string path = screenshot("render_to_png");
    // A picture left by an earlier run would let the checks below pass even if nothing were
    // written.
    std::filesystem::remove(path);
    ASSERT_TRUE(imguifrontend::renderWindowToPNG(*window, path, {200, 100, 1, "png", false}));
    std::ifstream file(path, std::ios::binary);
    // Enough for the start of a PNG: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
    // then width and height with 4 bytes each. Width thus begins at byte 16 and height at byte 20.
    std::vector<unsigned char> head(24);
    file.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_EQ(file.gcount(), 24);
    EXPECT_EQ(std::vector<unsigned char>(head.begin(), head.begin() + 8),
              (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // PNG stores numbers with the highest byte first, so a width of 200 is read from 00 00 00 C8.
    const auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    EXPECT_EQ(be32(16), 200);
    EXPECT_EQ(be32(20), 100);
    // A folder that does not exist is reported by the return value, not by an exception.
    EXPECT_FALSE(imguifrontend::renderWindowToPNG(*window, "/nonexistent-folder/x.png", {200, 100, 1, "png", false}));
}

// Screens in the shapes the debug tools use, drawn for people to look at:
// a sheet with a detent and a grabber over the window, a sectioned list of
// links, a grid of bordered cells that scrolls both ways, and coloured rows.
TEST_F(FrontEndTest, SheetsListsGridsAndColouredRowsDrawReadably) {
    using namespace swiftui;
    // The second section has no rows, so the picture also shows how a header stands without any.
    const View tables = List({Section({NavigationLink(Text("installations"), [] { return Text("rows"); }),
                                       NavigationLink(Text("media_source_attributions"), [] { return Text("rows"); })},
                                      Text("vel_user_core").font(Font::headline())),
                              Section({}, Text("education").font(Font::headline()))})
                            .listStyle(ListStyle::plain)
                            .navigationTitle("Power Sync Data");
    auto sheetRoot = std::make_shared<UIHostingController>(tables);
    auto sheet = UINavigationController::withRoot(sheetRoot);
    auto* detents = sheet->sheetPresentationController();
    // The custom detent is worked out from the height available at the time, so the sheet takes 71
    // percent of it.
    detents->detents = {UISheetPresentationController::Detent::custom(
                            "debugMenuThreeQuarter",
                            [](const auto& context) -> std::optional<CGFloat> { return context.maximumDetentValue * 0.71; }),
                        UISheetPresentationController::Detent::large()};
    // Has to match the custom detent's identifier letter for letter, as that is how the starting
    // height is chosen.
    detents->selectedDetentIdentifier = "debugMenuThreeQuarter";
    detents->prefersGrabberVisible = true;
    detents->preferredCornerRadius = 34;
    menu->present(sheet, true);
    drain();
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("sheet_list")));
    // A sheet 71 percent high leaves the top 29 percent free, about 245 of 844, so its rows must
    // be drawn below that.
    EXPECT_GT(frontEnd.locate("installations")->y, 844 * 0.29) << "the sheet stands at its detent";
    clickOn("installations");
    EXPECT_EQ(sheet->viewControllers().size(), 2u);
    // Returns to the list without animation, so the grid is pushed from there and not on top of
    // the link's page.
    sheet->popViewController(false);

    // Builds a bordered cell of fixed width. The unlimited height lets the cells of one row grow
    // as tall as the tallest, so their borders line up when one text wraps.
    const auto cell = [](std::string text, double width) {
        return HStack({Text(std::move(text)).font(Font::caption()).frame({.maxWidth = infinity, .alignment = Alignment::topLeading()}),
                       Button(Image("doc.on.doc").font(Font::caption()), [] {})},
                      VerticalAlignment::top, 4)
            .padding(8)
            .frame({.width = width, .maxHeight = infinity, .alignment = Alignment::topLeading()})
            .border(Color::fromUIColor(UIColor::separator()));
    };
    ViewList rows;
    // The header uses the same widths as the cells below, 44, 260, 180 and 130, to keep the
    // columns aligned. Together they make 614, more than the window's 390, so the grid has to
    // scroll sideways.
    rows.push_back(HStack({Text("").frame(44, std::nullopt), Text("id").font(Font::subheadline()).padding(8).frame(260, std::nullopt, Alignment::topLeading()),
                           Text("created_at").font(Font::subheadline()).padding(8).frame(180, std::nullopt, Alignment::topLeading()),
                           Text("name").font(Font::subheadline()).padding(8).frame(130, std::nullopt, Alignment::topLeading())})
                       .background(Color::fromUIColor(UIColor::secondarySystemBackground())));
    for (int i = 0; i < 3; ++i) {
        rows.push_back(HStack({Button(Image("doc.on.doc"), [] {}).frame(44, std::nullopt),
                               cell("5B1C2F7E-0000-4000-8000-00000000000" + std::to_string(i), 260),
                               cell("11/14/23, 10:13 PM\n(11/14/23, 10:13 PM UTC)", 180),
                               cell(i == 1 ? "a longer name that wraps over lines" : "item", 130)}));
    }
    // The inner view scrolls sideways and the outer one up and down.
    const View grid = ScrollView(ScrollView(LazyVStack(std::move(rows), HorizontalAlignment::leading, 0), Axis::horizontal))
                          .navigationTitle("installations")
                          .navigationBarTitleDisplayMode(TitleDisplayMode::inlineMode);
    sheet->pushViewController(std::make_shared<UIHostingController>(grid), false);
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("sheet_grid")));

    const auto row = [](std::string prefix, std::string text, Color color, Color background) {
        const Font mono = Font::system(Font::TextStyle::caption, Font::Design::monospaced);
        // The sign has a column of its own, 15 wide, so wrapped text continues under the text and
        // not under the sign. fixedSize(false, true) lets the text wrap to the width it is given
        // but keeps its full height, so no line is cut off.
        return HStack({Text(std::move(prefix)).font(mono).foregroundColor(color).frame(15, std::nullopt, Alignment::leading()),
                       Text(std::move(text)).font(mono).foregroundColor(color).fixedSize(false, true)
                           .frame({.maxWidth = infinity, .alignment = Alignment::leading()})},
                      VerticalAlignment::top, 4)
            .padding(Edge::vertical, 2)
            .background(background);
    };
    // The spacing of 0 lets the coloured backgrounds of neighbouring rows touch. The long green
    // row is there to wrap.
    const View diff = ScrollView(VStack({row(" ", "{", Color::primary(), Color::clear()),
                                         row("-", "  \"name\": \"old\",", Color::red(), Color::red().opacity(0.1)),
                                         row("+", "  \"name\": \"new and considerably longer, so that it wraps inside its row\",",
                                             Color::green(), Color::green().opacity(0.1)),
                                         row(" ", "}", Color::primary(), Color::clear())},
                                        HorizontalAlignment::leading, 0)
                                     .padding())
                          .navigationTitle("Diff");
    sheet->pushViewController(std::make_shared<UIHostingController>(diff), false);
    frames();
    ASSERT_TRUE(frontEnd.writePNG(screenshot("sheet_diff")));
}

}  // namespace
