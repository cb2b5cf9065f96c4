/*
 * Tests the widget debug screens from the in-memory logger up to the views. The logger sends its
 * lists through the main queue to the view model, which merges them into one list, and a function
 * turns each entry into a row with a link to its detail screen. The API detail asks the logger's
 * resolver for the local record away from the main queue and takes the answer back on it. Nothing
 * therefore reaches a model or a view until the test pumps or drains the queue, and many checks
 * depend on doing that at the right moment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SwiftUI/View.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "VeloraCloud/debug/DiffView.hpp"
#include "VeloraCloud/debug/WidgetDebugDetailViews.hpp"
#include "VeloraCloud/debug/WidgetDebugLogItem.hpp"
#include "VeloraCloud/debug/WidgetDebugViewModel.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"
#include "DebugTestSupport.hpp"

namespace {

using vccommon::DTODataSourceLoggedAPIResponse;
using vccommon::InMemoryDTODataSourceLogger;
using vctest::ManualMainQueue;

// A moment given in whole seconds since 1970.
foundation::Date at(std::int64_t seconds) { return foundation::Date::fromMicrosecondsSince1970(seconds * 1'000'000); }

// A logger whose clock the test sets before each entry.
struct ClockedLogger {
    // The clock lambda keeps its own copy of this pointer, so writing through it changes the time
    // the logger reads. It has to be declared before logger, whose initializer uses it.
    std::shared_ptr<foundation::Date> now = std::make_shared<foundation::Date>(at(1000));
    std::shared_ptr<InMemoryDTODataSourceLogger> logger =
        std::make_shared<InMemoryDTODataSourceLogger>(1000, [now = now] { return *now; });
};

// Puts a fresh logger into the injected slot before a test creates any model or view, and clears
// the slot in the destructor, before the members are destroyed, so that the next test doesn't find
// it.
class WidgetDebugTest : public ::testing::Test {
protected:
    WidgetDebugTest() { InjectedValues::dtoDataSourceLogger().set(clocked_.logger); }
    ~WidgetDebugTest() override { InjectedValues::dtoDataSourceLogger().resetForTesting(); }

    InMemoryDTODataSourceLogger& logger() { return *clocked_.logger; }
    // Affects only entries logged from now on; those already logged keep their time.
    void setTime(std::int64_t seconds) { *clocked_.now = at(seconds); }

    // Titles as the rows show them, so API responses carry their "API. " prefix.
    static std::vector<std::string> titles(const vc::WidgetDebugViewModel& model) {
        std::vector<std::string> texts;
        for (const auto& item : model.logs()) {
            texts.push_back(vc::widgetDebugLogRow(item).title);
        }
        return texts;
    }

    // Lets a test decide when the work queued for the main queue runs.
    ManualMainQueue main_;
    ClockedLogger clocked_;
};

TEST_F(WidgetDebugTest, ListsNewestFirstAndEqualTimesAsErrorsWarningsInfosThenAPIResponses) {
    // The entries of time 100 are logged in the reverse of the expected order of kinds, so order
    // of arrival can't produce the right result by chance. Only the two warnings tell that entries
    // of equal time and kind stay in the order they were logged.
    setTime(100);
    logger().logAPIResponse("r1", "equal response", "{}", "Widget", "/w");
    logger().logInfo("equal info", std::string("text"));
    logger().logWarning("equal warning", "");
    logger().logError(std::make_exception_ptr(std::runtime_error("equal error")));
    logger().logWarning("second equal warning", "");
    // The clock goes back to 50 and then on to 200, so the list has to follow the times and not
    // the order of logging.
    setTime(50);
    logger().logInfo("oldest", std::string("text"));
    setTime(200);
    logger().logAPIResponse("r2", "newest", "{}", "Widget", "/w");

    auto model = vc::WidgetDebugViewModel::make();
    EXPECT_TRUE(model->logs().empty());  // lists arrive through the main queue
    ASSERT_TRUE(main_.pumpUntil([&] { return model->logs().size() == 7; }));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"API. newest", "equal error", "equal warning",
                                                         "second equal warning", "equal info",
                                                         "API. equal response", "oldest"}));

    // The model stays subscribed: an entry logged after its creation arrives too and goes to the
    // front.
    setTime(300);
    logger().logWarning("later", "");
    ASSERT_TRUE(main_.pumpUntil([&] { return model->logs().size() == 8; }));
    EXPECT_EQ(titles(*model).front(), "later");
}

TEST_F(WidgetDebugTest, AnEmptyLoggerOrNoLoggerGivesAnEmptyList) {
    auto model = vc::WidgetDebugViewModel::make();
    // drainForTesting returns how many work items it ran. The logger has sent one list for each of
    // the four kinds, though they are empty.
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 4u);  // one empty list of each kind
    EXPECT_TRUE(model->logs().empty());

    // Without a logger there is nothing to subscribe to, so no work is queued at all.
    InjectedValues::dtoDataSourceLogger().set(nullptr);
    auto withoutLogger = vc::WidgetDebugViewModel::make();
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
    EXPECT_TRUE(withoutLogger->logs().empty());
}

TEST_F(WidgetDebugTest, AListLoggedAfterTheModelIsGoneIsDropped) {
    auto model = vc::WidgetDebugViewModel::make();
    // Runs the initial lists first, so that the count below covers only the warning's list.
    runtime::MainQueue::shared().drainForTesting();
    logger().logWarning("queued", "");
    // The warning's list is already queued at this point. Its work item still runs and is counted,
    // but it must cope with the model being gone.
    model.reset();
    // The list queued before the model went runs into no model; a later one is never queued.
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 1u);
    logger().logWarning("after", "");
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
}

TEST_F(WidgetDebugTest, RowsShowEachKindsTitleAndLocationAndOnlyErrorsOpenNothing) {
    // The large line number shows that the location writes it without grouping marks.
    const vccommon::DTODataSourceLogLocation location{"WidgetSource.cpp", 1234567, "load()"};
    // The clock isn't moved, so the four entries have the same time and are listed by kind, which
    // is the order of the expected rows below.
    logger().logError(std::make_exception_ptr(std::runtime_error("boom")), location);
    logger().logWarning("careful", "details", location);
    logger().logInfo("changed", vccommon::DTODataSourceLogChange{"{}", "{}"}, location);
    logger().logAPIResponse("r", "widgets", "{}", "Widget", "/w", {}, location);
    auto model = vc::WidgetDebugViewModel::make();
    ASSERT_TRUE(main_.pumpUntil([&] { return model->logs().size() == 4; }));

    struct Expected {
        std::string title;
        vc::WidgetDebugLogRow::Tint tint;
        bool opensDetail;
    };
    // Only the error has no detail to open; the response's title gets the prefix that the others
    // lack.
    const std::vector<Expected> expected{{"boom", vc::WidgetDebugLogRow::Tint::red, false},
                                         {"careful", vc::WidgetDebugLogRow::Tint::orange, true},
                                         {"changed", vc::WidgetDebugLogRow::Tint::blue, true},
                                         {"API. widgets", vc::WidgetDebugLogRow::Tint::purple, true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto row = vc::widgetDebugLogRow(model->logs()[i]);
        EXPECT_EQ(row.title, expected[i].title);
        EXPECT_EQ(row.tint, expected[i].tint) << row.title;
        EXPECT_EQ(row.opensDetail, expected[i].opensDetail) << row.title;
        EXPECT_EQ(row.location, "WidgetSource.cpp:1234567 - load()");
    }
}

TEST_F(WidgetDebugTest, RowsWriteTheTimeOfDayInTheLocalesShortTimeStyle) {
    setTime(8 * 3600 + 35 * 60);  // 08:35 UTC
    logger().logWarning("morning", "");
    // 20:35:59, which must read 20:35: the seconds are cut off, not rounded up.
    setTime(20 * 3600 + 35 * 60 + 59);
    logger().logWarning("evening", "");
    auto model = vc::WidgetDebugViewModel::make();
    ASSERT_TRUE(main_.pumpUntil([&] { return model->logs().size() == 2; }));
    // The newest entry comes first, so the evening one has index 0.
    const auto& evening = model->logs()[0];
    const auto& morning = model->logs()[1];

    struct Case {
        const char* locale;
        std::string morning;
        std::string evening;
    };
    // The locales differ in more than AM and PM: German, British and French pad the hour to two
    // digits, Japanese doesn't, and "C" writes the same as en_US.
    const std::vector<Case> cases{{"en_US", "8:35 AM", "8:35 PM"}, {"C", "8:35 AM", "8:35 PM"},
                                  {"de_DE.UTF-8", "08:35", "20:35"}, {"en_GB", "08:35", "20:35"},
                                  {"fr_FR", "08:35", "20:35"},     {"ja_JP", "8:35", "20:35"}};
    const auto utc = vc::DisplayTimeZone::utc();
    // The zone is passed in, so these texts don't depend on where the test runs.
    for (const auto& c : cases) {
        const auto locale = vc::DisplayLocale::named(c.locale);
        EXPECT_EQ(vc::widgetDebugLogRow(morning, utc, locale).time, c.morning) << c.locale;
        EXPECT_EQ(vc::widgetDebugLogRow(evening, utc, locale).time, c.evening) << c.locale;
    }
    // The clock face is the zone's: an hour east, 08:35 UTC is 9:35.
    EXPECT_EQ(vc::widgetDebugLogRow(morning, vc::DisplayTimeZone::fixed("Test/PlusOne", 3600),
                                    vc::DisplayLocale::named("en_US"))
                  .time,
              "9:35 AM");
}

// Labels of the toolbar's items in order. The modifier lookup gives null when a view has no
// toolbar, which results in an empty list here, the same as a toolbar without items.
std::vector<std::string> toolbarLabels(const swiftui::View& screen) {
    std::vector<std::string> labels;
    if (const auto* toolbar = screen.modifier<std::shared_ptr<const swiftui::modifier::Toolbar>>()) {
        for (const auto& item : (*toolbar)->items) {
            labels.push_back(item.content.labelText());
        }
    }
    return labels;
}

TEST_F(WidgetDebugTest, TheListScreenShowsEachEntryAndLinksAllButErrorsToTheirDetail) {
    const vccommon::DTODataSourceLogLocation location{"Source.cpp", 7, "f()"};
    // Falling times fix the order of the rows as error, warning, response.
    setTime(3);
    logger().logError(std::make_exception_ptr(std::runtime_error("boom")), location);
    setTime(2);
    logger().logWarning("careful", "details", location);
    setTime(1);
    logger().logAPIResponse("r", "widgets", "{}", "Widget", "/w", {}, location);
    // The view makes its own model, which takes the logger from the injected slot, so the entries
    // are logged before it.
    const vc::WidgetDebugView view;
    ASSERT_TRUE(main_.pumpUntil([&] { return view.viewModel()->logs().size() == 3; }));

    const swiftui::View screen = swiftui::View(view).resolved();
    EXPECT_EQ(screen.modifier<swiftui::modifier::NavigationTitle>()->title, "Widget Debug Logs");
    const auto texts = screen.texts();
    // Three rows with three texts each: the title is at 0, 3 and 6, and the location follows it.
    // The size is asserted first because the indexes below rely on it.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ((std::vector<std::string>{texts[0], texts[1], texts[3], texts[6]}),
              (std::vector<std::string>{"boom", "Source.cpp:7 - f()", "careful", "API. widgets"}));
    // Two links for three rows: the error's row has none, so links[0] belongs to the warning and
    // links[1] to the response.
    const auto links = screen.findAll([](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::navigationLink; });
    ASSERT_EQ(links.size(), 2u);
    const auto warning = links[0].linkDestination();
    ASSERT_TRUE(warning);
    // as<> gives null when the destination is a view of another type.
    EXPECT_NE(warning->as<vc::WidgetDebugWarningDetailView>(), nullptr);
    const auto response = links[1].linkDestination();
    ASSERT_TRUE(response);
    const auto* detail = response->as<vc::WidgetDebugAPIResponseDetailView>();
    ASSERT_NE(detail, nullptr);
    // The destination exists but no resolution has come back to it, so it still reports computing.
    EXPECT_TRUE(detail->isComputing());
    EXPECT_EQ(detail->apiResponse().name, "widgets");
}

// Both sides of an info's change are brought into one JSON form before the
// diff; a text that is not a JSON object or array is compared as it came.
TEST(WidgetDebugInfoDetailView, DiffsTheCanonicalFormsAndCopiesTheTextsAsTheyCame) {
    struct Case {
        const char* name;
        std::string oldText;
        std::string newText;
        std::vector<std::string> diffTexts;  // prefix, line, prefix, line, ...
    };
    // In the first case both arrays become [1, 2] once sorted and the keys are put in order, so
    // only "b" is left as a difference: one line removed and one added. 42 is valid JSON but
    // neither an object nor an array, so it is compared as plain text.
    const std::vector<Case> cases{
        {"objects and arrays", R"({"b":1,"a":[2,1]})", R"({"a":[1,2],"b":2})",
         {" ", "{", " ", "  \"a\": [", " ", "    1,", " ", "    2", " ", "  ],", "-", "  \"b\": 1", "+", "  \"b\": 2",
          " ", "}"}},
        {"a scalar and a text that is not JSON", "42", "not json {", {"-", "42", "+", "not json {"}},
    };
    for (const auto& c : cases) {
        vccommon::DTODataSourceLoggedInfo info;
        info.message = "changed";
        info.content = vccommon::DTODataSourceLogChange{c.oldText, c.newText};
        const swiftui::View screen = swiftui::View(vc::WidgetDebugInfoDetailView(info)).resolved();
        EXPECT_EQ(screen.texts(), c.diffTexts) << c.name;
        EXPECT_EQ(toolbarLabels(screen), (std::vector<std::string>{"Old", "New"})) << c.name;
        const auto* toolbar = screen.modifier<std::shared_ptr<const swiftui::modifier::Toolbar>>();
        // The buttons copy the logged text, not the canonical form in the diff: for the first case
        // the pasteboard receives "b" before "a" and the array as 2, 1.
        ASSERT_TRUE((*toolbar)->items[0].content.tap());
        EXPECT_EQ(uikit::UIPasteboard::general().string(), c.oldText) << c.name;
        ASSERT_TRUE((*toolbar)->items[1].content.tap());
        EXPECT_EQ(uikit::UIPasteboard::general().string(), c.newText) << c.name;
    }

    // An info's content is either a change or a plain text. A text has no two sides, so it is
    // shown as it is, without copy buttons.
    vccommon::DTODataSourceLoggedInfo plain;
    plain.content = std::string("just a text");
    const swiftui::View screen = swiftui::View(vc::WidgetDebugInfoDetailView(plain)).resolved();
    EXPECT_EQ(screen.texts(), std::vector<std::string>{"just a text"});
    EXPECT_TRUE(toolbarLabels(screen).empty());
}

TEST(WidgetDebugLogItem, AnAPIResponseKeepsItsUUIDOrGetsOneFixedByItsText) {
    // Builds a new item on each call, so equal ids below come from the text and not from a shared
    // object.
    auto response = [](std::string id) {
        DTODataSourceLoggedAPIResponse logged;
        logged.id = std::move(id);
        return vc::WidgetDebugLogItem(logged);
    };
    const auto uuid = foundation::UUID::random();
    // The id is parsed from its lower-case text and must give back the same UUID.
    EXPECT_EQ(response(uuid.lowercasedString()).id(), uuid);
    // The identity of a row whose text is not a UUID survives a rebuild of the list.
    EXPECT_EQ(response("widget-42").id(), response("widget-42").id());
    EXPECT_NE(response("widget-42").id(), response("widget-43").id());
    // Empty and blank texts get an identifier too, and the blank isn't trimmed away, so they
    // differ.
    EXPECT_NE(response("").id(), response(" ").id());

    // A warning already carries a UUID and a time, and the item passes both on unchanged.
    vccommon::DTODataSourceLoggedWarning warning;
    warning.id = uuid;
    warning.timestamp = at(7);
    const vc::WidgetDebugLogItem item(warning);
    EXPECT_EQ(item.id(), uuid);
    EXPECT_EQ(item.timestamp(), at(7));
}

TEST(WidgetDebugLogItem, NameBasedIdentifiersAreVersion5AsPublished) {
    // RFC 9562's example: "www.example.com" in the DNS namespace.
    const auto dns = *foundation::UUID::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    // Version 5 hashes the namespace's bytes and the name with SHA-1; the 5 that opens the third
    // group is the version. A published value also catches a wrong byte order, which comparing the
    // function with itself would not.
    EXPECT_EQ(vc::nameBasedUUID(dns, "www.example.com").lowercasedString(), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

// A local record whose JSON the test chooses, or that cannot be encoded.
class ScriptedDTO final : public vccommon::DTO {
public:
    // With fails set, encodeJSON throws and the given JSON isn't used.
    explicit ScriptedDTO(nlohmann::json json, bool fails = false) : json_(std::move(json)), fails_(fails) {}
    nlohmann::json encodeJSON() const override {
        if (fails_) {
            throw std::runtime_error("cannot encode");
        }
        return json_;
    }

private:
    nlohmann::json json_;
    bool fails_;
};

// A logged response with its keys out of order, so that the text as it came and its sorted form
// can be told apart. Changing a field here changes what the tests below expect.
DTODataSourceLoggedAPIResponse apiResponse() {
    DTODataSourceLoggedAPIResponse logged;
    logged.id = "response-1";
    logged.name = "widgets";
    logged.json = R"({"b":1,"a":"x"})";
    logged.dtoTypeName = "Widget";
    logged.requestPath = "/widgets";
    logged.parameters = {{"page", "2"}};
    return logged;
}

TEST_F(WidgetDebugTest, TheAPIDetailComputesOffTheMainQueueAndShowsNoCopyButtonsUntilResolved) {
    // Holds the resolver back until the test sets the value, so the computing state can be
    // examined for as long as needed.
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    // Written by the resolver and read only after its outcome has come back through the main
    // queue.
    std::vector<std::string> asked;
    logger().setLocalDTOResolver([&](const std::string& id, const std::string& type, const std::string& path,
                                     const std::map<std::string, std::string>& parameters) {
        asked = {id, type, path, parameters.at("page")};
        // Blocks the thread that runs the resolver. If the view called it on the main queue or
        // inside onAppear, the test would hang here, as the value is set further down on the same
        // thread.
        answered.wait();
        return std::make_shared<ScriptedDTO>(nlohmann::json{{"b", 1}, {"a", "x/y"}});
    });
    vc::WidgetDebugAPIResponseDetailView view(apiResponse());
    EXPECT_EQ(view.content(), vc::WidgetDebugAPIResponseDetailView::Content::computing);
    const auto progress = swiftui::View(view).resolved().findAll(
        [](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::progress; });
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].node().text, "Computing Local Representation...");
    view.onAppear();
    runtime::MainQueue::shared().drainForTesting();  // the resolver is still waiting: nothing came back
    EXPECT_TRUE(view.isComputing());
    // While computing, the buttons, the text to copy and the toolbar all have to be empty, so that
    // nothing can be copied too early.
    EXPECT_TRUE(view.trailingButtons().empty());
    EXPECT_EQ(view.copiedText("API"), std::nullopt);
    EXPECT_TRUE(toolbarLabels(swiftui::View(view).resolved()).empty());

    // Lets the resolver return; its outcome becomes visible only when the queue is pumped.
    answer.set_value();
    ASSERT_TRUE(main_.pumpUntil([&] { return !view.isComputing(); }));
    EXPECT_EQ(asked, (std::vector<std::string>{"response-1", "Widget", "/widgets", "2"}));
    EXPECT_EQ(view.content(), vc::WidgetDebugAPIResponseDetailView::Content::diff);
    // The local record is kept in canonical form: sorted keys, two blanks of indentation, and the
    // slash not escaped.
    EXPECT_EQ(view.oldJSON(), "{\n  \"a\": \"x/y\",\n  \"b\": 1\n}");
    EXPECT_EQ(view.trailingButtons(), (std::vector<std::string>{"API", "Local"}));
    // "API" copies the response as it was logged, "Local" the canonical text, because the record
    // has no logged text of its own.
    EXPECT_EQ(view.copiedText("API"), apiResponse().json);
    EXPECT_EQ(view.copiedText("Local"), view.oldJSON());
    EXPECT_EQ(toolbarLabels(swiftui::View(view).resolved()), (std::vector<std::string>{"API", "Local"}));
}

TEST_F(WidgetDebugTest, WithoutAUsableLocalRecordTheAPIDetailShowsTheAPIJSONAlone) {
    using Resolver = vccommon::DTODataSourceLogging::LocalDTOResolver;
    struct Case {
        const char* name;
        Resolver resolver;
    };
    // Five ways to end without a usable local record, which all lead to the same screen. They fail
    // at different steps: no function to call, an exception, a null record, an encodeJSON that
    // throws, and a JSON value that exists but can't be written as text because it isn't UTF-8.
    const std::vector<Case> cases{
        {"no resolver", {}},
        {"failing resolver",
         [](const auto&, const auto&, const auto&, const auto&) -> std::shared_ptr<const vccommon::DTO> {
             throw std::runtime_error("offline");
         }},
        {"no record", [](const auto&, const auto&, const auto&, const auto&) { return nullptr; }},
        {"record that cannot be encoded",
         [](const auto&, const auto&, const auto&, const auto&) {
             return std::make_shared<ScriptedDTO>(nlohmann::json{}, true);
         }},
        {"text that is not UTF-8",
         [](const auto&, const auto&, const auto&, const auto&) {
             return std::make_shared<ScriptedDTO>(nlohmann::json{{"name", "\xff\xfe"}});
         }},
    };
    for (const auto& c : cases) {
        // Replaces the resolver of the shared logger; the view created next asks the new one.
        logger().setLocalDTOResolver(c.resolver);
        vc::WidgetDebugAPIResponseDetailView view(apiResponse());
        view.onAppear();
        ASSERT_TRUE(main_.pumpUntil([&] { return !view.isComputing(); })) << c.name;
        EXPECT_EQ(view.content(), vc::WidgetDebugAPIResponseDetailView::Content::apiJSONOnly) << c.name;
        EXPECT_EQ(view.oldJSON(), std::nullopt) << c.name;
        EXPECT_EQ(view.trailingButtons(), std::vector<std::string>{"API"}) << c.name;
        EXPECT_EQ(view.copiedText("Local"), std::nullopt) << c.name;
        // With nothing to compare, the JSON is shown as it was logged, "b" before "a".
        EXPECT_EQ(swiftui::View(view).resolved().texts(),
                  (std::vector<std::string>{"No local DTO resolved. Latest API JSON:", R"({"b":1,"a":"x"})"}))
            << c.name;
    }
}

// The API's answer and the local record are each brought into the one JSON
// form before they are compared: keys and arrays sorted, one layout.
TEST_F(WidgetDebugTest, TheAPIDetailDiffsTheCanonicalFormsOfBothSides) {
    logger().setLocalDTOResolver([](const auto&, const auto&, const auto&, const auto&) {
        // nlohmann turns the outer braces into an object, because each element is a pair that
        // starts with a string, and {3, 1, 2} into an array.
        return std::make_shared<ScriptedDTO>(nlohmann::json{{"list", {3, 1, 2}}, {"a", "x/y"}});
    });
    auto response = apiResponse();
    response.json = R"({"list":[2,1],"a":"x/y"})";
    vc::WidgetDebugAPIResponseDetailView view(response);
    view.onAppear();
    ASSERT_TRUE(main_.pumpUntil([&] { return !view.isComputing(); }));
    const std::string api = "{\n  \"a\": \"x/y\",\n  \"list\": [\n    1,\n    2\n  ]\n}";
    const std::string local = "{\n  \"a\": \"x/y\",\n  \"list\": [\n    1,\n    2,\n    3\n  ]\n}";
    // Compares with a DiffView made from the expected texts, the API side first. After sorting,
    // the lists are 1, 2 and 1, 2, 3, so the line "2" gains a comma and "3" is added; swapped
    // sides or an unsorted list would give other texts.
    EXPECT_EQ(swiftui::View(view).resolved().texts(), swiftui::View(vc::DiffView{api, local}).resolved().texts());
}

TEST(WidgetDebugWarningDetailView, IsTitledByTheMessageAndShowsTheDetailsInMonospace) {
    vccommon::DTODataSourceLoggedWarning warning;
    warning.message = "stale cache";
    warning.details = "served from disk\nage 3 h";
    const swiftui::View screen = swiftui::View(vc::WidgetDebugWarningDetailView(warning)).resolved();
    ASSERT_NE(screen.modifier<swiftui::modifier::NavigationTitle>(), nullptr);
    EXPECT_EQ(screen.modifier<swiftui::modifier::NavigationTitle>()->title, "stale cache");
    const auto texts = screen.findAll([](const swiftui::View& node) { return node.kind() == swiftui::View::Kind::text; });
    // The message appears only as the title, and the details stay one text with their line break
    // inside.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].node().text, "served from disk\nage 3 h");
    ASSERT_NE(texts[0].modifier<swiftui::modifier::FontChoice>(), nullptr);
    EXPECT_EQ(texts[0].modifier<swiftui::modifier::FontChoice>()->font,
              swiftui::Font::system(swiftui::Font::TextStyle::body, swiftui::Font::Design::monospaced));
}

TEST_F(WidgetDebugTest, AResolutionThatEndsAfterTheScreenDisappearedChangesNothing) {
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    // Tells the test that the resolver has started. A promise can be set only once, so the
    // resolver must not be called a second time.
    std::promise<void> called;
    logger().setLocalDTOResolver([&](const auto&, const auto&, const auto&, const auto&) {
        called.set_value();
        answered.wait();
        return std::make_shared<ScriptedDTO>(nlohmann::json{{"a", 1}});
    });
    auto view = std::make_unique<vc::WidgetDebugAPIResponseDetailView>(apiResponse());
    view->onAppear();
    // Without this wait the screen could disappear before the resolution had begun, which would be
    // a different case.
    called.get_future().wait();
    // Has to come before the answer is released, so that the outcome finds the screen already
    // gone.
    view->onDisappear();
    answer.set_value();
    // The outcome's work item runs once the resolver returns, and finds the screen gone from view.
    std::size_t ran = 0;
    // The view must not change, so there is no state to pump for; the loop counts work items
    // instead. The deadline turns an outcome that doesn't arrive into a failed check rather than a
    // hang, and the short sleep leaves time to the resolver's thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran == 0 && std::chrono::steady_clock::now() < deadline) {
        ran += runtime::MainQueue::shared().drainForTesting();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The one item is the outcome itself. Its arrival also shows that the resolver has returned,
    // so it no longer uses the promises it captured by reference.
    EXPECT_EQ(ran, 1u);
    // The late record was dropped: the view still counts as computing and offers nothing to copy.
    EXPECT_TRUE(view->isComputing());
    EXPECT_TRUE(view->trailingButtons().empty());
}

}  // namespace
