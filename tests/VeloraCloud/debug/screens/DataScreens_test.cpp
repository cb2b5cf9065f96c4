/*
 * Drives debug screens through an ImGui front end the way a user would: draw, click a label, wait,
 * look at what was drawn. The base fixture keeps a navigation controller in a window and
 * alternates rendering with draining the main queue, because the screens receive their data there.
 * Derived fixtures fill the injected database or DTO logger in their constructors, so the data
 * exists before a screen is shown, and their destructors take the screen down before resetting
 * those slots. Tests wait on the view model's state and then draw a few more frames, since the
 * picture follows the model.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "UIKit/UIWindow.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/database/WatchPublisherCache.hpp"
#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"
#include "VeloraCloud/debug/PowerSyncDataView.hpp"
#include "VeloraCloud/debug/WidgetDebugDetailViews.hpp"
#include "VeloraCloud/debug/WidgetDebugViewModel.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"
#include "../DebugTestSupport.hpp"
#include "support/FixedUserDatabase.hpp"
#include "support/TempDir.hpp"
#include "support/DrawnClicks.hpp"

namespace {

using imguifrontend::FrontEnd;
using vctest::ManualMainQueue;

std::string screenshot(const std::string& name) {
    std::filesystem::create_directories(VC_SCREENSHOT_DIR);
    return std::string(VC_SCREENSHOT_DIR) + "/" + name + ".png";
}

// The front end drawing a window whose root is a navigation controller, on
// a main queue the test pumps.
class DataScreensTest : public ::testing::Test {
protected:
    void show(swiftui::View screen) {
        window_->setRootViewController(
            uikit::UINavigationController::withRoot(std::make_shared<swiftui::UIHostingController>(std::move(screen))));
        frames();
    }
    // Renders before it drains, so work queued by one frame has run when the next is drawn; the
    // default of three passes lets a change reach the picture.
    void frames(int count = 3) {
        for (int i = 0; i < count; ++i) {
            frontEnd_.renderFrame(*window_);
            runtime::MainQueue::shared().drainForTesting();
        }
    }
    // Draws until `condition` holds, as a user would wait for the screen.
    bool drawUntil(const std::function<bool()>& condition) {
        // Drawing is part of the polled check, so work that starts when a view is drawn does get
        // started while waiting.
        return ManualMainQueue::pumpUntil([&] {
            frontEnd_.renderFrame(*window_);
            return condition();
        });
    }
    // A failed ASSERT leaves this helper but not the calling test, so callers still check which
    // screen is on top.
    void clickOn(const std::string& label) {
        frames();
        ASSERT_TRUE(vctest::clickDrawn(frontEnd_, *window_, label));
        frames();
    }
    // Needs show() to have set the root. The reference cast throws std::bad_cast when the top
    // screen is not a hosting controller.
    swiftui::UIHostingController& top() {
        auto* navigation = dynamic_cast<uikit::UINavigationController*>(window_->rootViewController().get());
        return dynamic_cast<swiftui::UIHostingController&>(*navigation->topViewController());
    }

    // Declared first, so it is constructed before the window and the front end and destroyed after
    // them.
    ManualMainQueue main_;
    std::shared_ptr<uikit::UIWindow> window_ = std::make_shared<uikit::UIWindow>();
    FrontEnd frontEnd_{{390, 844, 2, "data screens", true}};
};

// A user database with a few installations and memberships.
class SeededBrowserTest : public DataScreensTest {
protected:
    SeededBrowserTest() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{VelUserCore::Installation::table(), VelUserCore::OrganizationUser::table()}},
            (dir_ / "user.sqlite").string());
        // Set before localUpsert below, which is given no database of its own.
        InjectedValues::userDatabaseAccessing().set(std::make_shared<vctest::FixedUserDatabase>(database_));
        std::vector<VelUserCore::Installation> installations;
        for (int i = 0; i < 4; ++i) {
            VelUserCore::Installation record;
            record.id = "5B1C2F7E-0000-4000-8000-00000000000" + std::to_string(i);
            // One hour apart: 3,600,000,000 microseconds for each step, so record 3 is three hours
            // later than record 0.
            record.createdAt = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000 + i * 3'600'000'000LL);
            record.appVersion = "4.2." + std::to_string(i);
            record.appleAppID = 1'234'567'890;
            record.appleATTConsent = i % 2 == 0 ? "authorized" : "denied";
            // Record 2 is left without a user id, so the grid also has to draw a row with that
            // field unset.
            if (i != 2) {
                record.velUserId = "user-" + std::to_string(i);
            }
            installations.push_back(std::move(record));
        }
        vc::VelDatabase::shared().localUpsert(installations);
    }
    // The order matters: dropping the root releases the grid, the wait lets its watch on
    // installations end, and after that the database and logger slots are reset. Resetting sooner
    // would pull the slots away from a watch still running.
    ~SeededBrowserTest() override {
        window_->setRootViewController(nullptr);
        ManualMainQueue::pumpUntil(
            [] { return !vc::WatchPublisherCache::shared()->subscriberCount<VelUserCore::Installation>(); });
        InjectedValues::userDatabaseAccessing().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    // Declared before the database, so this fixture's hold on the database is released before the
    // directory object is destroyed.
    vctest::TempDir dir_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

TEST_F(SeededBrowserTest, DrawsTheSchemaListAndATablesGridFromTheDatabase) {
    show(vc::PowerSyncDataView());
    ASSERT_TRUE(frontEnd_.writePNG(screenshot("browser_schemas")));

    clickOn("installation");
    const auto* detail = top().rootView().as<vc::PowerSyncDataDetailView>();
    ASSERT_NE(detail, nullptr) << "the row opened no grid";
    ASSERT_TRUE(drawUntil([&] { return detail->viewModel()->data().size() == 4; }));
    frames();
    ASSERT_TRUE(frontEnd_.writePNG(screenshot("browser_grid")));
    EXPECT_TRUE(frontEnd_.locate("Back"));

    // Every cell is framed; a row's frames (the copy-button cell, then one per
    // column) stand on one line and are as tall as the row, whatever each holds.
    const std::size_t perRow = detail->viewModel()->columns().size() + 1;
    // Frames come row by row, so row r starts at index r * perRow. With 7 columns, for example,
    // perRow is 8, five rows give 40 frames and row 2 starts at index 16.
    const auto borders = frontEnd_.drawnBorders();
    ASSERT_EQ(borders.size(), perRow * 5) << "the header and four rows, every cell framed";
    for (std::size_t row = 0; row < 5; ++row) {
        const auto& first = borders[row * perRow];
        for (std::size_t i = 1; i < perRow; ++i) {
            const auto& cell = borders[row * perRow + i];
            EXPECT_EQ(cell.origin.y, first.origin.y) << "row " << row << ", cell " << i;
            EXPECT_EQ(cell.size.height, first.size.height) << "row " << row << ", cell " << i;
        }
    }
}

// The seeded table made long: 296 more installations after the first four.
class LongTableTest : public SeededBrowserTest {
protected:
    LongTableTest() {
        std::vector<VelUserCore::Installation> more;
        for (int i = 4; i < 300; ++i) {
            VelUserCore::Installation record;
            // Adding 1000 keeps the number at four digits, row-1004 to row-1299, so text order and
            // number order agree.
            record.id = "row-" + std::to_string(1000 + i);
            record.appVersion = "5.0." + std::to_string(i);
            more.push_back(std::move(record));
        }
        vc::VelDatabase::shared().localUpsert(more);
    }

    // What a click on the copy button of the row drawn across `y` copies: that row's id.
    std::optional<std::string> idOfRowAt(double y) {
        std::optional<uikit::CGRect> button;
        for (const auto& cell : frontEnd_.drawnBorders()) {
            // Among the frames crossing y, the leftmost wins, which is the copy-button cell. The
            // bottom edge is excluded, so a y on the line between two rows belongs to the lower
            // one.
            if (cell.origin.y <= y && y < cell.origin.y + cell.size.height &&
                (!button || cell.origin.x < button->origin.x)) {
                button = cell;
            }
        }
        if (!button) {
            return std::nullopt;
        }
        // Overwritten first, so a click that copies nothing cannot hand back the id left by an
        // earlier call.
        uikit::UIPasteboard::general().setString("");
        frontEnd_.click(*window_, {button->origin.x + button->size.width / 2, button->origin.y + 18});
        runtime::MainQueue::shared().drainForTesting();
        const auto copied = uikit::UIPasteboard::general().string();
        if (!copied || copied->empty()) {
            return std::nullopt;
        }
        // The button copies the row as JSON. A row without an id gives the fallback, while text
        // that is not JSON throws.
        return nlohmann::json::parse(*copied).value("id", "");
    }
};

TEST_F(LongTableTest, TheRowInViewStaysInViewWhenTheWatchDeliversRowsRemovedAboveIt) {
    show(vc::PowerSyncDataView());
    clickOn("installation");
    const auto* detail = top().rootView().as<vc::PowerSyncDataDetailView>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(drawUntil([&] { return detail->viewModel()->data().size() == 300; }));
    frames();
    // ImGui sends the wheel to what lies under the pointer, so the pointer has to be over the grid
    // before scrolling.
    frontEnd_.sendMouseMove({195, 400});
    frontEnd_.sendScroll(-40);
    frames();
    const auto before = idOfRowAt(400);
    ASSERT_TRUE(before);
    // The first four ids begin with 5B1C, so this prefix shows the view is past them. The row must
    // also lie beyond row-1019, the last one deleted below, or it could not be found again.
    ASSERT_TRUE(before->starts_with("row-")) << *before << ": not scrolled far enough to have rows above";

    for (int i = 0; i < 4; ++i) {
        vc::VelDatabase::shared().localDelete<VelUserCore::Installation>("5B1C2F7E-0000-4000-8000-00000000000" +
                                                                         std::to_string(i));
    }
    for (int i = 4; i < 20; ++i) {
        vc::VelDatabase::shared().localDelete<VelUserCore::Installation>("row-" + std::to_string(1000 + i));
    }
    // 4 seeded rows and 16 more, row-1004 to row-1019, are gone: 300 - 20 = 280.
    ASSERT_TRUE(drawUntil([&] { return detail->viewModel()->data().size() == 280; }));
    frames();
    EXPECT_EQ(idOfRowAt(400), before) << "the rows in view moved with the rows removed above them";
}

// The local side of the comparison with the logged API response: the title differs, the items are
// the same numbers in another order, and the url is equal once the response's escaped slashes are
// parsed.
class ScriptedDTO final : public vccommon::DTO {
public:
    nlohmann::json encodeJSON() const override {
        return {{"id", "w-1"}, {"title", "Sales (cached)"}, {"items", {3, 1, 2}}, {"url", "https://example.com/a/b"}};
    }
};

class WidgetScreensTest : public DataScreensTest {
protected:
    WidgetScreensTest() {
        InjectedValues::dtoDataSourceLogger().set(logger_);
        const vccommon::DTODataSourceLogLocation location{"WidgetDataSource.swift", 118, "load(widget:)"};
        logger_->logError(std::make_exception_ptr(std::runtime_error("The network connection was lost.")), location);
        logger_->logWarning("Stale cache", "The cached widget is 3 days old; refreshing.", location);
        // The title changes, the items are reordered and gain a 3, and the state stays the same,
        // so the diff has both changed and unchanged parts to draw.
        logger_->logInfo("Widget changed",
                         vccommon::DTODataSourceLogChange{R"({"title":"Sales","items":[1,2],"state":"idle"})",
                                                          R"({"title":"Sales Q3","items":[2,1,3],"state":"idle"})"},
                         location);
        logger_->logAPIResponse("0E7A3C52-1D5B-4F7B-9C39-4C2A8E3B6A10", "widgets/w-1",
                                R"({"id":"w-1","title":"Sales","items":[1,2,3],"url":"https:\/\/example.com\/a\/b"})",
                                "Widget", "/widgets/w-1", {}, location);
        logger_->setLocalDTOResolver(
            [](const auto&, const auto&, const auto&, const auto&) { return std::make_shared<ScriptedDTO>(); });
    }
    ~WidgetScreensTest() override {
        window_->setRootViewController(nullptr);
        runtime::MainQueue::shared().drainForTesting();
        InjectedValues::dtoDataSourceLogger().resetForTesting();
    }

    std::shared_ptr<vccommon::InMemoryDTODataSourceLogger> logger_ =
        std::make_shared<vccommon::InMemoryDTODataSourceLogger>();
};

// A list row's label as drawn: its title, location and time.
std::string rowLabel(const vc::WidgetDebugViewModel& model, const std::string& title) {
    // The first entry with this title wins. The time is part of the drawn label, so the label is
    // built from the logged item instead of being written out in the test.
    for (const auto& item : model.logs()) {
        const auto row = vc::widgetDebugLogRow(item);
        if (row.title == title) {
            return row.title + " " + row.location + " " + row.time;
        }
    }
    return title;
}

TEST_F(WidgetScreensTest, DrawsTheLogListTheInfoDiffAndTheAPIResponseAgainstItsLocalRecord) {
    // show() receives a copy while the waits below ask this object, so both have to share one view
    // model.
    const vc::WidgetDebugView list;
    show(list);
    ASSERT_TRUE(drawUntil([&] { return list.viewModel()->logs().size() == 4; }));
    frames();
    ASSERT_TRUE(frontEnd_.writePNG(screenshot("widget_logs")));

    clickOn(rowLabel(*list.viewModel(), "Widget changed"));
    ASSERT_NE(top().rootView().as<vc::WidgetDebugInfoDetailView>(), nullptr);
    ASSERT_TRUE(frontEnd_.writePNG(screenshot("widget_info_diff")));
    EXPECT_TRUE(frontEnd_.locate("Old"));

    window_->setRootViewController(nullptr);
    show(list);
    clickOn(rowLabel(*list.viewModel(), "API. widgets/w-1"));
    const auto* response = top().rootView().as<vc::WidgetDebugAPIResponseDetailView>();
    ASSERT_NE(response, nullptr);
    // The comparison is worked out after the screen opens, so the local side is looked for once
    // computing has ended.
    ASSERT_TRUE(drawUntil([&] { return !response->isComputing(); }));
    frames();
    ASSERT_TRUE(frontEnd_.writePNG(screenshot("widget_api_response")));
    EXPECT_TRUE(frontEnd_.locate("Local"));
}

}  // namespace
