/*
 * Tests the screens that list the record types and show one type's rows in a grid.
 * BrowserDatabaseTest runs them on a real database file; ScriptedBrowserTest replaces the first
 * read and the watch with functions the test steers, to reach failures and late results. In both,
 * results come from background work through the main queue, so a test pumps that queue until a
 * condition holds before it checks the screen. The injected logger and database, the shared watch
 * cache and the `script` pointer outlive a single test, so the fixtures set them up and clear
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Combine/PassthroughSubject.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "SwiftUI/View.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/database/AnyRows.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/database/WatchPublisherCache.hpp"
#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"
#include "VeloraCloud/debug/PowerSyncDataView.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "DebugTestSupport.hpp"
#include "support/FixedUserDatabase.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using Content = vc::PowerSyncDataDetailView::Content;
using VelUserCore::Installation;
using vccommon::AnyValue;
using vctest::ManualMainQueue;

// Fields that are not passed stay unset, and an unset field is missing from the row read back, so
// the arguments decide which columns a grid gets.
Installation installation(std::string id, std::optional<std::string> appVersion,
                          std::optional<std::string> adjustId = std::nullopt) {
    Installation record;
    record.id = std::move(id);
    record.appVersion = std::move(appVersion);
    record.adjustID = std::move(adjustId);
    return record;
}

// A real user database file with the installation table alone.
class BrowserDatabaseTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the database file can go into dir_.
    // The schema holds one table, which is what makes reading any other type fail.
    BrowserDatabaseTest() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        powersync::DatabaseOptions options;
        options.watchThrottle = std::chrono::milliseconds(5);
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{Installation::table()}}, (dir_ / "user.sqlite").string(), nullptr,
            std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<vctest::FixedUserDatabase>(database_));
    }
    ~BrowserDatabaseTest() override {
        // The type's shared watch must be gone before the next test opens
        // another database, or that test would be handed this one's watch.
        view_.reset();
        // Waits for the watch itself to go, not for a count of 0: an optional that holds 0 still
        // counts as true here.
        ManualMainQueue::pumpUntil([] { return !watchers(); });
        InjectedValues::userDatabaseAccessing().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    // Empty when there is no shared watch for the type, otherwise its number of subscribers.
    // Comparing with 1u is false in the empty case.
    static std::optional<std::size_t> watchers() {
        return vc::WatchPublisherCache::shared()->subscriberCount<Installation>();
    }

    // Making the view starts its load, so rows a test wants in the first read must be written
    // before this call. The reference is good until view_ is reset or filled again.
    vc::PowerSyncDataDetailView& open() {
        view_.emplace(vc::StorableTypeWrapper(vc::storableTypeDescriptor<Installation>()));
        return *view_;
    }

    // The watch starts on the pool after it is handed out, and rows written
    // before its first read are part of that read rather than a change; so
    // write fresh rows until one reaches the screen.
    template <class MakeRow, class Shown>
    static bool insertUntilShown(MakeRow makeRow, Shown shown) {
        // Gives up after 50 rows of 200 ms each, about ten seconds. The index makes each row a new
        // one, and several may be in the table by the time one is shown, so callers must not count
        // on an exact number.
        for (int i = 0; i < 50; ++i) {
            vc::VelDatabase::shared().localUpsert(makeRow(std::to_string(i)));
            if (ManualMainQueue::pumpUntil(shown, std::chrono::milliseconds(200))) {
                return true;
            }
        }
        return false;
    }

    // The order matters: members go in reverse, so the view goes before the database handle, and
    // the handle before the folder with its file.
    ManualMainQueue main_;
    vctest::TempDir dir_;
    vctest::LogCapture logs_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
    std::optional<vc::PowerSyncDataDetailView> view_;
};

TEST_F(BrowserDatabaseTest, ReadAnyGivesEachRowAsATypedDictionaryOfItsFilledFields) {
    Installation full = installation("i1", "1.0");
    // The value has digits down to the microsecond, so a round trip that kept only milliseconds
    // would fail the comparison below.
    full.createdAt = foundation::Date::fromMicrosecondsSince1970(1'714'557'600'123'456);
    full.appleAppID = 42;
    vc::VelDatabase::shared().localUpsert(std::vector<Installation>{full, installation("i2", std::nullopt)});

    const vc::AnyRows rows = vc::readAny<Installation>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (vccommon::AnyDictionary{{"id", "i1"},
                                                 {"app_version", "1.0"},
                                                 {"apple_app_id", std::int64_t{42}},
                                                 {"created_at", *full.createdAt}}));
    // Unset fields are left out of the dictionary rather than stored as null.
    EXPECT_EQ(rows[1], (vccommon::AnyDictionary{{"id", "i2"}}));
    // The descriptor, which the screens work through, must give the same rows as the typed call.
    EXPECT_EQ(vc::storableTypeDescriptor<Installation>().readAny(), rows);
}

TEST_F(BrowserDatabaseTest, AnEmptyTableLoadsThenShowsNoDataThenRowsThatArriveThroughTheWatch) {
    auto& view = open();
    EXPECT_EQ(view.content(), Content::loading);  // nothing has been posted back yet

    // The first read's result is applied while the queue is pumped; without this the view would
    // stay at loading.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !view.viewModel()->isLoading(); }));
    EXPECT_EQ(view.content(), Content::empty);
    EXPECT_TRUE(view.viewModel()->columns().empty());

    // Rows written before the view has subscribed might all end up in the first read of the watch,
    // so the writing starts only after that.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([] { return watchers() == 1u; }));
    ASSERT_TRUE(insertUntilShown([](const std::string& i) { return installation("late-" + i, "9." + i); },
                                 [&] { return !view.viewModel()->data().empty(); }));
    EXPECT_EQ(view.content(), Content::grid);
    // The empty read left no columns, so the first row to arrive sets them. That row has no adjust
    // id and so gives no column for one.
    EXPECT_EQ(view.viewModel()->columns(), (std::vector<std::string>{"id", "app_version"}));
    EXPECT_FALSE(view.viewModel()->error());
}

TEST_F(BrowserDatabaseTest, TheFirstRowFixesTheColumnsAndARowWithoutOneShowsNothingThere) {
    vc::VelDatabase::shared().localUpsert(
        std::vector<Installation>{installation("a", "1.0"), installation("b", std::nullopt, "adj-b")});
    auto& view = open();
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !view.viewModel()->isLoading(); }));
    const auto& model = *view.viewModel();
    ASSERT_EQ(model.data().size(), 2u);
    EXPECT_EQ(model.columns(), (std::vector<std::string>{"id", "app_version"}));
    // The second row has no app version, and its adjust id has no column.
    EXPECT_EQ(model.data()[1].find("app_version"), nullptr);
    // The value is still in the row's data although the grid has no column for it.
    EXPECT_EQ(*model.data()[1].find("adjust_id"), AnyValue("adj-b"));

    ASSERT_TRUE(ManualMainQueue::pumpUntil([] { return watchers() == 1u; }));
    ASSERT_TRUE(insertUntilShown(
        [](const std::string& i) {
            // This row fills more fields than the first one, so the columns would grow if they
            // were worked out again on a change.
            Installation wide = installation("c" + i, "2.0", "adj-c");
            wide.appleIDFV = "idfv";
            return wide;
        },
        [&] { return model.data().size() >= 3u; }));
    // Still the first row's columns, although the new rows also carry an adjust id and an IDFV.
    EXPECT_EQ(model.columns(), (std::vector<std::string>{"id", "app_version"}));
}

// The grid as a user sees it: a header of column names, then per row its
// cells' texts, "nil" where the row has no value; the copy buttons put the
// row's JSON or the cell's text on the pasteboard.
TEST_F(BrowserDatabaseTest, TheGridShowsTheRowsCellsAndCopiesRowsAndCells) {
    vc::VelDatabase::shared().localUpsert(
        std::vector<Installation>{installation("a", "1.0", "adj-a"), installation("b", std::nullopt, "adj-b")});
    auto& view = open();
    EXPECT_EQ(swiftui::View(view).resolved().texts(), std::vector<std::string>{});  // a progress view, labelled
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !view.viewModel()->isLoading(); }));

    const swiftui::View screen = swiftui::View(view).resolved();
    ASSERT_NE(screen.modifier<swiftui::modifier::NavigationTitle>(), nullptr);
    EXPECT_EQ(screen.modifier<swiftui::modifier::NavigationTitle>()->title, "installation");
    // The header has an empty text before the column names, while a row's own button adds no text.
    // "nil" stands in for the second row's missing version.
    EXPECT_EQ(screen.texts(), (std::vector<std::string>{"", "id", "adjust_id", "app_version", "a", "adj-a", "1.0", "b",
                                                         "adj-b", "nil"}));
    const auto buttons = screen.findAll([](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::button; });
    // Two rows with three columns each: 2 * (1 + 3) = 8. Index 0 is the first row's button, and
    // index 7 the last cell of the second row.
    ASSERT_EQ(buttons.size(), 8u);  // per row: the row's button and one per cell
    ASSERT_TRUE(buttons[0].tap());
    const auto copiedRow = uikit::UIPasteboard::general().string();
    ASSERT_TRUE(copiedRow);
    // Compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(*copiedRow), (nlohmann::json{{"id", "a"}, {"adjust_id", "adj-a"}, {"app_version", "1.0"}}));
    ASSERT_TRUE(buttons[7].tap());
    // The copy takes the text the cell shows, so a missing value is copied as the word "nil".
    EXPECT_EQ(uikit::UIPasteboard::general().string(), "nil");

    // A change through the watch reaches the drawn grid (see insertUntilShown).
    ASSERT_TRUE(ManualMainQueue::pumpUntil([] { return watchers() == 1u; }));
    EXPECT_TRUE(insertUntilShown([](const std::string& i) { return installation("c" + i, "3." + i); },
                                 [&] {
                                     // Resolves the view anew on each try, because `screen` above
                                     // shows the state before the change. No earlier text starts
                                     // with "3.", so a match must come from a new row.
                                     for (const auto& text : swiftui::View(view).resolved().texts()) {
                                         if (text.starts_with("3.")) {
                                             return true;
                                         }
                                     }
                                     return false;
                                 }));
}

TEST_F(BrowserDatabaseTest, TheScreenSaysLoadingThenNoDataAvailable) {
    auto& view = open();
    // Taken before the queue is pumped, while the first read's result cannot have reached the
    // model.
    auto progress = swiftui::View(view).resolved().findAll(
        [](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::progress; });
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].node().text, "Loading...");
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !view.viewModel()->isLoading(); }));
    EXPECT_EQ(swiftui::View(view).resolved().texts(), std::vector<std::string>{"No data available"});
    // The fixture's teardown waits until there is no shared watch, which is also true before the
    // watch has begun. Waiting for the subscription here keeps the watch from starting after that
    // check.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([] { return watchers() == 1u; }));
}

TEST_F(BrowserDatabaseTest, ATypeWhoseTableIsNotInTheDatabaseShowsTheReadError) {
    // A local view instead of open(), which is tied to the one type that has a table.
    vc::PowerSyncDataDetailView view(vc::StorableTypeWrapper(vc::storableTypeDescriptor<VelUserCore::Device>()));
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !view.viewModel()->isLoading(); }));
    EXPECT_EQ(view.content(), Content::error);
    // Looks for a part of the message only, so that any text around it may vary.
    EXPECT_NE(view.viewModel()->error()->find("no such table: device"), std::string::npos)
        << *view.viewModel()->error();
    EXPECT_EQ(view.title(), "device");
    const swiftui::View screen = swiftui::View(view).resolved();
    // A single text means that the error takes the place of the grid and its header.
    ASSERT_EQ(screen.texts().size(), 1u);
    EXPECT_EQ(screen.texts()[0], *view.viewModel()->error());
    // Its watch fails too, and logs it; let that happen while this test's
    // logger is in its slot.
    EXPECT_TRUE(ManualMainQueue::pumpUntil([&] {
        for (const auto& line : logs_.lines()) {
            if (line.find("TableRowSetObserver<Device>") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
}

TEST(PowerSyncDataView, ListsTheSixSchemasInOrderWithEveryRegisteredTypeByTableName) {
    const auto sections = vc::PowerSyncDataView().sections();
    std::vector<std::string> names;
    for (const auto& section : sections) {
        names.push_back(section.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"vel_user_core", "vel_erp_core", "tools", "education", "translation",
                                               "agent"}));
    // A second view object: the comparison of addresses below thus also shows that both views
    // refer to the same record type objects, not to copies.
    const vc::PowerSyncDataView view;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto types = view.schemas[i]->registeredTypes();
        ASSERT_EQ(sections[i].rows.size(), types.size()) << sections[i].name;
        for (std::size_t j = 0; j < types.size(); ++j) {
            EXPECT_EQ(&sections[i].rows[j].type->recordType, types[j]);
            EXPECT_EQ(sections[i].rows[j].id(), types[j]->tableName);
        }
    }
    // A schema without registered types still gets its section, with no rows.
    EXPECT_TRUE(sections[3].rows.empty());
    EXPECT_EQ(sections[0].rows.at(3).id(), "installation");
    EXPECT_EQ(sections[0].rows.at(4).id(), "media_source_attribution");
    EXPECT_EQ(sections[0].rows.at(5).id(), "organization_user");
    EXPECT_EQ(sections[5].rows.back().id(), "agents");

    // Each row is a link that opens the type's grid.
    const auto links = swiftui::View(view).resolved().findAll(
        [](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::navigationLink; });
    // Five counts for six sections, as the education section has no rows: 62 links in all.
    ASSERT_EQ(links.size(), 27u + 15u + 5u + 1u + 14u);
    // Links are found in section order, so within the first section a link has the same index as
    // its row.
    EXPECT_EQ(links[3].labelText(), "installation");
    const auto destination = links[3].linkDestination();
    ASSERT_TRUE(destination);
    const auto* detail = destination->as<vc::PowerSyncDataDetailView>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->wrapper().id(), "installation");
}

// A record type's rows from a script: the first read waits for the test and
// then fails or succeeds as told; the watch is a subject the test sends on.
struct ScriptedRows {
    // The read blocks until the test sets this value, which lets a test decide what happens before
    // the read ends.
    std::promise<void> readMayEnd;
    // Must come after readMayEnd, because its initialiser takes the future from that promise, and
    // a promise gives out its future once.
    std::shared_future<void> readMayEndFuture = readMayEnd.get_future().share();
    // Plain flags that background work reads, so a test sets them before it makes the model.
    bool readFails = false;
    bool watchFails = false;
    // Atomic because the watch starts on a pool thread while the test polls the count.
    std::atomic<int> watchStarts = 0;
    // Keeps no value for later subscribers: rows sent before the model has subscribed are lost.
    combine::PassthroughSubject<vc::AnyRows> changes;
    // Shared with the watches, which may be cancelled after the test.
    std::shared_ptr<std::atomic<int>> watchCancellations = std::make_shared<std::atomic<int>>(0);
};

// The descriptor takes plain function pointers, which cannot capture anything, so the two
// functions below find the running test's rows through this pointer.
ScriptedRows* script = nullptr;

// A successful read has no rows, so any row a test sees has come through the watch.
vc::AnyRows scriptedRead() {
    script->readMayEndFuture.wait();
    if (script->readFails) {
        throw std::runtime_error("disk on fire");
    }
    return {};
}

combine::AnyPublisher<vc::AnyRows> scriptedWatch() {
    // Counted before the possible throw, so that a test can wait for a start that is refused.
    ++script->watchStarts;
    if (script->watchFails) {
        throw std::runtime_error("watch refused");
    }
    // The handler holds its own share of the counter instead of going through `script`, which is
    // null once the test is over.
    return script->changes.eraseToAnyPublisher().handleEvents(
        {.receiveCancel = [cancellations = script->watchCancellations] { ++*cancellations; }});
}

// Borrows a real record type for its name and table, while the rows come from the scripted
// functions. Being static, it outlives the models that are given a reference to it.
const vc::StorableTypeDescriptor& scriptedType() {
    static const vc::StorableTypeDescriptor type{vccommon::recordType<Installation>(), &scriptedRead, &scriptedWatch};
    return type;
}

class ScriptedBrowserTest : public ::testing::Test {
protected:
    ScriptedBrowserTest() { script = &rows_; }
    ~ScriptedBrowserTest() override {
        // Work still queued runs while rows_ and `script` are valid; only then is the pointer
        // cleared.
        runtime::MainQueue::shared().drainForTesting();
        script = nullptr;
    }

    // The subscription is kept by the model once its work item has run.
    bool watching(const std::shared_ptr<vc::PowerSyncDataDetailView::ViewModel>& model,
                  const vccommon::AnyDictionary& probe = {{"id", "probe"}}) {
        // Sends again on every try, because a send before the subscription goes nowhere. Since the
        // read gives no rows, the first data to appear proves that the watch is connected. The
        // probe row stays in the model and has fixed its columns by then.
        return ManualMainQueue::pumpUntil([&] {
            rows_.changes.send({probe});
            runtime::MainQueue::shared().drainForTesting();
            return !model->data().empty();
        });
    }

    ScriptedRows rows_;
    ManualMainQueue main_;
};

TEST_F(ScriptedBrowserTest, AFailedFirstReadKeepsItsErrorWhileTheWatchFillsTheRows) {
    // Set before the promise is fulfilled, since the read looks at it right after waiting.
    rows_.readFails = true;
    rows_.readMayEnd.set_value();
    auto model = vc::PowerSyncDataDetailView::ViewModel::make(scriptedType());
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->error(), "disk on fire");

    ASSERT_TRUE(watching(model));
    rows_.changes.send({vccommon::AnyDictionary{{"id", "r1"}, {"name", "first"}}});
    // A size of 1 shows that a delivery replaces the rows instead of adding to them, as the probe
    // was there before.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return model->data().size() == 1 && *model->data()[0].find("id") == AnyValue("r1"); }));
    EXPECT_EQ(model->error(), "disk on fire");
    // The probe row fixed the columns before r1 came.
    EXPECT_EQ(model->columns(), std::vector<std::string>{"id"});
}

TEST_F(ScriptedBrowserTest, TheScreenDrawsTheErrorOverRowsThatCameLater) {
    rows_.readFails = true;
    rows_.readMayEnd.set_value();
    vc::PowerSyncDataDetailView view{vc::StorableTypeWrapper(scriptedType())};
    // Makes sure the model holds rows; otherwise the error alone on the screen would prove nothing
    // about which of the two wins.
    ASSERT_TRUE(watching(view.viewModel()));
    const auto screen = swiftui::View(view).resolved();
    EXPECT_EQ(screen.texts(), std::vector<std::string>{"disk on fire"});
    const auto drawn = screen.findAll([](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::text; });
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_NE(drawn[0].modifier<swiftui::modifier::ForegroundColor>(), nullptr);
    EXPECT_EQ(drawn[0].modifier<swiftui::modifier::ForegroundColor>()->color, swiftui::Color::red());
}

TEST_F(ScriptedBrowserTest, AWatchThatCannotStartLeavesTheReadsRowsWithoutAnError) {
    rows_.watchFails = true;
    rows_.readMayEnd.set_value();
    vc::PowerSyncDataDetailView view{vc::StorableTypeWrapper(scriptedType())};
    const auto& model = view.viewModel();
    // Both are needed: the watch has been tried, and the read has ended without an error.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return rows_.watchStarts == 1 && !model->isLoading(); }));
    // The refused start is on the pool thread a moment before anything it
    // would queue; a queued error would show within this bound.
    EXPECT_FALSE(ManualMainQueue::pumpUntil([&] { return model->error().has_value(); },
                                            std::chrono::milliseconds(200)));
    // With no error and no rows the screen falls back to its empty text, so the refused watch
    // leaves no trace on it.
    EXPECT_EQ(swiftui::View(view).resolved().texts(), std::vector<std::string>{"No data available"});
}

// Identifiers keep to one line and shrink to half size rather than wrap;
// other cells wrap to their full height.
TEST_F(ScriptedBrowserTest, IdentifierCellsStayOnOneLineAndShrinkToHalfWhileOthersWrap) {
    rows_.readMayEnd.set_value();
    vc::PowerSyncDataDetailView view{vc::StorableTypeWrapper(scriptedType())};
    // The probe's keys become the columns, which puts an identifier and an ordinary cell into the
    // same row.
    ASSERT_TRUE(watching(view.viewModel(), {{"user_id", "5e55e55e-0000-4000-8000-000000000001"}, {"title", "a title"}}));
    const auto screen = swiftui::View(view).resolved();
    // Matches the whole text, so looking for "a title" does not find the column header "title".
    // Gives an empty optional when nothing matches, which the caller asserts on before using it.
    const auto textNamed = [&](const std::string& text) {
        const auto found = screen.findAll([&](const swiftui::View& node) {
            return node.kind() == swiftui::View::Kind::text && node.node().text == text;
        });
        return found.empty() ? std::optional<swiftui::View>() : std::optional<swiftui::View>(found.front());
    };
    const auto identifier = textNamed("5e55e55e-0000-4000-8000-000000000001");
    ASSERT_TRUE(identifier);
    ASSERT_NE(identifier->modifier<swiftui::modifier::LineLimit>(), nullptr);
    EXPECT_EQ(identifier->modifier<swiftui::modifier::LineLimit>()->lines, 1);
    ASSERT_NE(identifier->modifier<swiftui::modifier::MinimumScaleFactor>(), nullptr);
    EXPECT_EQ(identifier->modifier<swiftui::modifier::MinimumScaleFactor>()->factor, 0.5);
    // The two treatments exclude each other: a cell that shrinks to one line has no fixed size,
    // and a wrapping cell has neither line limit nor scale factor.
    EXPECT_EQ(identifier->modifier<swiftui::modifier::FixedSize>(), nullptr);

    const auto plain = textNamed("a title");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->modifier<swiftui::modifier::LineLimit>(), nullptr);
    EXPECT_EQ(plain->modifier<swiftui::modifier::MinimumScaleFactor>(), nullptr);
    ASSERT_NE(plain->modifier<swiftui::modifier::FixedSize>(), nullptr);
    EXPECT_FALSE(plain->modifier<swiftui::modifier::FixedSize>()->horizontal);
    EXPECT_TRUE(plain->modifier<swiftui::modifier::FixedSize>()->vertical);
}

TEST_F(ScriptedBrowserTest, ResultsThatArriveAfterTheModelIsGoneDoNothingAndEndTheWatch) {
    std::weak_ptr<vc::PowerSyncDataDetailView::ViewModel> weak;
    {
        // The read is still blocked when this scope ends, so its result is bound to come after the
        // model is gone.
        auto model = vc::PowerSyncDataDetailView::ViewModel::make(scriptedType());
        weak = model;
    }
    // Shows that the pending read and watch hold no strong reference; with one, the model would
    // live on until they ended.
    EXPECT_TRUE(weak.expired());
    rows_.readMayEnd.set_value();
    // The read's result, then the subscription, reach a main queue whose
    // model is gone; dropping the subscription there ends the watch.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return *rows_.watchCancellations == 1; }));
    rows_.changes.send({vccommon::AnyDictionary{{"id", "late"}}});
    // No work item was queued by the send, so nothing is subscribed any more.
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
}

TEST_F(ScriptedBrowserTest, ReleasingTheModelEndsItsWatch) {
    rows_.readMayEnd.set_value();
    auto model = vc::PowerSyncDataDetailView::ViewModel::make(scriptedType());
    ASSERT_TRUE(watching(model));
    // Rules out an earlier cancellation, so the one awaited below is due to the model's release.
    EXPECT_EQ(*rows_.watchCancellations, 0);
    model.reset();
    // A delivery can reach the model before the work item that hands it the
    // subscription has run; that item then finds the model gone.
    ASSERT_TRUE(ManualMainQueue::pumpUntil([&] { return *rows_.watchCancellations == 1; }));
    rows_.changes.send({vccommon::AnyDictionary{{"id", "late"}}});
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
}

}  // namespace
