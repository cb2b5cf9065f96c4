// The environment switch: its screen model, the clearer's order and timing
// on a manual clock, and one run of every default against real stores.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../records/AnalyticsQueue.hpp"
#include "DebugTestSupport.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"
#include "VelModels/VelEnvironmentManager.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "VeloraCloud/debug/DatabaseOperationsViewController.hpp"
#include "VeloraCloud/debug/EnvSwitchView.hpp"
#include "VeloraCloud/debug/EnvSwitchViewModel.hpp"
#include "VeloraCloud/debug/EnvironmentClearer.hpp"
#include "VeloraCloud/debug/ProcessControl.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace std::chrono_literals;
using Environment = velmodels::EnvSwitchEnvironment;

// What happened, in order, from whichever thread.
class Steps {
public:
    void add(std::string step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }
    // Returns a copy made under the lock, so a test compares a fixed snapshot even if a background
    // task adds a step meanwhile.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    // Serves as the condition polled by drainMainQueueUntil, while another thread may still be
    // adding steps.
    bool has(const std::string& step) const {
        std::lock_guard lock(mutex_);
        return std::ranges::find(steps_, step) != steps_.end();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
};

// Records each request to end the process, and whether it came on the main queue.
class RecordingProcessControl final : public vc::ProcessControlling {
public:
    explicit RecordingProcessControl(Steps& steps) : steps_(steps) {}
    // Only records and returns, so the test goes on after the app would have ended. Status and
    // thread share one text, such as "exit 0 on main", and a single comparison checks both.
    void exit(int status) override {
        steps_.add("exit " + std::to_string(status) + (runtime::MainQueue::isMainThread() ? " on main" : " off main"));
    }
    void crash(std::string_view message) override { steps_.add("crash " + std::string(message)); }

private:
    // Borrowed from the fixture, whose destructor resets the process control slot before its Steps
    // is destroyed.
    Steps& steps_;
};

// Runs the main queue on the test's thread until `done` holds; the work it
// waits for is posted from a background task.
bool drainMainQueueUntil(const std::function<bool()>& done) {
    // Measured on the steady clock, because a manual clock stands still while this waits. If the
    // condition never comes true, the caller gets false after 10 seconds instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Work posted after this drain is picked up on the next round; the yield gives the
        // background task a chance to post it.
        runtime::MainQueue::shared().drainForTesting();
        std::this_thread::yield();
    }
    return true;
}

// Replaces process-wide state for one test: the process control records instead of exiting, and
// the main queue runs its work only when the test drains it. That is what lets a test look at the
// steps between two stages of a clear.
class EnvSwitch : public debugtest::DebugFixture {
protected:
    EnvSwitch() {
        InjectedValues::processControl().set(std::make_shared<RecordingProcessControl>(steps));
        runtime::MainQueue::shared().setManualPumpingForTesting(true);
    }
    // The queue, the slots and the database holder are shared by the whole process, so each must
    // be put back here. An analytics database left in the holder, for one, would reach the test
    // that expects none to be held.
    ~EnvSwitch() override {
        runtime::MainQueue::shared().setManualPumpingForTesting(false);
        runtime::MainQueue::shared().setClockForTesting(runtime::Clock::system());
        InjectedValues::processControl().resetForTesting();
        InjectedValues::userDatabaseAccessing().resetForTesting();
        vc::AnalyticsDatabaseHolder::shared().database.set(nullptr);
    }

    // Opt-in: a test that does not call this waits out delays in real time.
    void useManualClock() { runtime::MainQueue::shared().setClockForTesting(clock); }

    Steps steps;
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
};

// --- The screen ---------------------------------------------------------------

vc::EnvSwitchViewModel::Actions recordingActions(Steps& steps) {
    // Both actions write to the same Steps, so their order can be checked, not just that they ran.
    // They hold it by reference, so it must outlive the model.
    return {
        .clearEnvironment = [&steps] { steps.add("clear"); },
        .saveUserPreference = [&steps](Environment e) { steps.add("save " + std::string(e.name())); },
    };
}

class EnvSwitchScreen : public EnvSwitch {
protected:
    // The environment has to be set before the model is made, because the model reads the one in
    // force once, when it is built. The model is also kept in a field so that tests can read its
    // state beside what the screen draws.
    std::shared_ptr<swiftui::UIHostingController> open(Environment inForce) {
        velmodels::VelEnvironmentManager::shared().setTargetEnvironment(inForce);
        model = vc::EnvSwitchViewModel::make(recordingActions(steps));
        return std::make_shared<swiftui::UIHostingController>(vc::EnvSwitchView{model});
    }

    // The picker's rows as drawn, the selected one marked "*".
    static std::vector<std::string> pickerRows(swiftui::UIHostingController& screen) {
        // Renders afresh on each call, so the rows show the selection as it is now. With sandbox
        // selected the result is {"Sandbox*", "Production"}.
        const auto pickers =
            screen.render().findAll([](const swiftui::View& v) { return v.kind() == swiftui::View::Kind::picker; });
        EXPECT_EQ(pickers.size(), 1u);
        std::vector<std::string> rows;
        for (const auto& option : pickers.at(0).node().options) {
            rows.push_back(option.label().labelText() + (option.isSelected() ? "*" : ""));
        }
        EXPECT_NE(pickers.at(0).modifier<swiftui::modifier::LabelsHidden>(), nullptr);
        EXPECT_EQ(pickers.at(0).modifier<swiftui::modifier::PickerStyleChoice>()->style,
                  swiftui::PickerStyle::inlineStyle);
        return rows;
    }

    std::shared_ptr<vc::EnvSwitchViewModel> model;
};

TEST_F(EnvSwitchScreen, OpensOnTheEnvironmentInForceAndConfirmIsEnabledOnlyForTheOther) {
    struct Case {
        Environment inForce;
        std::vector<std::string> rowsOnOpening;
        const char* other;
    };
    // Both environments are tried as the one in force, which shows that the disabled button
    // follows the environment and not a fixed row.
    for (const auto& c : {Case{Environment::sandbox, {"Sandbox*", "Production"}, "Production"},
                          Case{Environment::production, {"Sandbox", "Production*"}, "Sandbox"}}) {
        SCOPED_TRACE(std::string(c.inForce.name()));
        auto screen = open(c.inForce);
        EXPECT_EQ(screen->render().kind(), swiftui::View::Kind::form);
        EXPECT_EQ(screen->navigationTitle(), "Switch Environment");
        EXPECT_EQ(pickerRows(*screen), c.rowsOnOpening);
        EXPECT_EQ(model->currentEnvironment, c.inForce);
        EXPECT_FALSE(screen->tapButton("Confirm")) << "disabled on the environment in force";

        // Choosing the other row enables Confirm, and tapping it only opens the alert. Cancel
        // leaves the selection where it was, so the row in force must be chosen again before the
        // button is expected to be disabled.
        ASSERT_TRUE(screen->selectOption(c.other));
        ASSERT_TRUE(screen->tapButton("Confirm"));
        ASSERT_NE(screen->presentedAlert(), nullptr);
        ASSERT_TRUE(screen->tapAlertButton("Cancel"));

        ASSERT_TRUE(screen->selectOption(vc::EnvSwitchViewModel::displayName(c.inForce)));
        EXPECT_FALSE(screen->tapButton("Confirm"));
        EXPECT_EQ(model->currentEnvironment, c.inForce) << "fixed when built";
    }
    // Opening, choosing and cancelling, in either environment, must neither store nor clear
    // anything.
    EXPECT_TRUE(steps.all().empty());
}

TEST_F(EnvSwitchScreen, TheAlertAsksFirstCancelChangesNothingConfirmStoresTheChoiceThenClears) {
    auto screen = open(Environment::production);
    ASSERT_TRUE(screen->selectOption("Sandbox"));
    ASSERT_TRUE(screen->tapButton("Confirm"));
    const auto* alert = screen->presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Are you sure?");
    EXPECT_EQ(alert->message, "Device data will be cleared and the app will be force closed.");
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[0].labelText(), "Cancel");
    EXPECT_EQ(alert->buttons[0].node().role, swiftui::ButtonRole::cancel);
    EXPECT_EQ(alert->buttons[1].labelText(), "Confirm");
    EXPECT_EQ(alert->buttons[1].node().role, swiftui::ButtonRole::destructive);

    ASSERT_TRUE(screen->tapAlertButton("Cancel"));
    EXPECT_EQ(screen->presentedAlert(), nullptr);
    EXPECT_FALSE(model->showingConfirmAlert.get());
    EXPECT_TRUE(steps.all().empty());
    // Cancel closes the alert but keeps the choice, so Confirm can be tapped again without
    // choosing anew.
    EXPECT_EQ(pickerRows(*screen), (std::vector<std::string>{"Sandbox*", "Production"}));

    ASSERT_TRUE(screen->tapButton("Confirm"));
    ASSERT_TRUE(screen->tapAlertButton("Confirm"));
    EXPECT_EQ(screen->presentedAlert(), nullptr);
    // The choice is stored first because the clear ends by closing the app, and because a choice
    // that cannot be stored must stop the clear.
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"save sandbox", "clear"}));
}

TEST_F(EnvSwitch, AChoiceThatCannotBeStoredClearsNothingAndIsReported) {
    auto model = vc::EnvSwitchViewModel::make({
        .clearEnvironment = [this] { steps.add("clear"); },
        .saveUserPreference = [](Environment) { throw foundation::NSError("VelEnvironmentManager", 1, "disk full"); },
    });
    // Drives the model directly, without a screen or alert. confirmSwitch must catch what
    // saveUserPreference throws, report it and return before the clear; otherwise the device would
    // be wiped for a switch that never took place.
    model->selectedEnvironment.set(Environment::sandbox);
    model->confirmSwitch();
    EXPECT_TRUE(steps.all().empty());
    // Asserted rather than expected, since the next line indexes the list.
    ASSERT_EQ(errors.events().size(), 1u);
    EXPECT_EQ(errors.events()[0].name, "debug_save_target_environment");
}

// The slot holds a function that yields the controller, hence the double call get()(). An empty
// function means the host has stored none.
TEST_F(EnvSwitch, TheDatabaseOperationsSlotStartsEmptyAndHoldsWhatTheHostStores) {
    auto& slot = InjectedValues::databaseOperationsViewController();
    EXPECT_FALSE(slot.get());
    auto screen = std::make_shared<uikit::UIViewController>();
    slot.set([screen] { return screen; });
    ASSERT_TRUE(slot.get());
    EXPECT_EQ(slot.get()(), screen);
    // Empties the shared slot again, so that no later test finds this controller.
    slot.set({});
    EXPECT_FALSE(slot.get());
}

// --- The clearer, on a manual clock ------------------------------------------

vc::EnvironmentClearer recordingClearer(Steps& steps, runtime::ManualClock& clock, bool analyticsFails = false) {
    // The steps and the clock belong to the caller and are held by reference, so they must outlive
    // the scheduled work. analyticsFails is copied because it is a parameter, gone by the time the
    // analytics step runs.
    return vc::EnvironmentClearer({
        .clearCloudData =
            [&] {
                steps.add("local");
                clock.advance(2s);  // a slow clear: the delay must not count it
            },
        .forceCrashApp = [&] { steps.add(runtime::MainQueue::isMainThread() ? "close on main" : "close off main"); },
        .clearAnalyticsEvents =
            [&, analyticsFails] {
                // Recorded before the throw, so a failing run still shows that the step was
                // reached.
                steps.add("analytics");
                if (analyticsFails) throw std::runtime_error("database is locked");
            },
    });
}

TEST_F(EnvSwitch, TheAppClosesHalfASecondAfterTheLocalClearEndsOnceTheAnalyticsAreCleared) {
    useManualClock();
    // The clearer is a temporary, destroyed at the end of this statement, while the analytics
    // clear and the close run later. The scheduled work therefore cannot depend on the clearer
    // still being there.
    recordingClearer(steps, *clock).clear();
    EXPECT_EQ(steps.all(), std::vector<std::string>{"local"}) << "clear() returns without waiting for the rest";

    // The local clear has already moved the clock by 2 s. Were the delay counted from the start of
    // clear(), it would be long over and the drain would find work. Counted from the end of the
    // local clear, 499 ms is still one short.
    clock->advance(499ms);
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
    EXPECT_EQ(steps.all(), std::vector<std::string>{"local"});

    // The clock stops here: the close arrives only if the delay ended at
    // 500 ms. It is posted back from the pool at a time of its own, so the
    // test waits for the close itself rather than counting the drained items.
    clock->advance(1ms);
    ASSERT_TRUE(drainMainQueueUntil([&] { return steps.has("close on main"); }));
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"local", "analytics", "close on main"}));
    EXPECT_TRUE(errors.events().empty());
}

TEST_F(EnvSwitch, AFailingAnalyticsClearLeavesTheAppOpenAndIsReported) {
    useManualClock();
    vctest::LogCapture logs;
    recordingClearer(steps, *clock, true).clear();
    clock->advance(500ms);
    // The one item is the delayed block, which starts the analytics clear. The failure is reported
    // at a time of its own, so the next line polls for it.
    ASSERT_EQ(runtime::MainQueue::shared().drainForTesting(), 1u);
    ASSERT_TRUE(drainMainQueueUntil([&] { return !errors.events().empty(); }));
    // Once the failure is reported, an empty queue shows that no close was posted behind it.
    EXPECT_EQ(runtime::MainQueue::shared().drainForTesting(), 0u);
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"local", "analytics"}));
    EXPECT_EQ(errors.events()[0].name, "debug_clear_analytics_database");
    EXPECT_EQ((*errors.events()[0].parameters)["error"], "database is locked");
    EXPECT_TRUE(std::ranges::any_of(logs.records(), [](const vccommon::LogRecord& r) {
        return r.level == vccommon::LogLevel::Kind::error && r.tag == "VeloraCloud/EnvironmentClearer";
    }));
}

// The steps are called directly rather than through clear(), so there is no delay and no drain.
// The default close goes to the process control with status 0. It reads "off main" because the
// test's thread counts as the main one only while it drains the queue.
TEST_F(EnvSwitch, StepsLeftOutTakeTheirDefaults) {
    vc::EnvironmentClearer clearer({.clearCloudData = [this] { steps.add("local"); }});
    clearer.clearCloudData();
    clearer.clearAnalyticsEvents();  // no analytics database held: nothing to do
    clearer.forceCrashApp();
    EXPECT_EQ(steps.all(), (std::vector<std::string>{"local", "exit 0 off main"}));
}

// A user database whose clear always fails.
class FailingClear final : public vc::UserDatabaseAccessing {
public:
    // Throws a different kind of error, so a clear that asked for the database itself would not
    // pass unnoticed as the expected failure.
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { throw std::logic_error("unused"); }
    void clear(bool) override { throw std::runtime_error("disk I/O error"); }
};

// Unlike a failed analytics clear, which leaves the app open, a failed clear of the user database
// is reported and the remaining steps go on.
TEST_F(EnvSwitch, AFailingDatabaseClearStillClearsTheSuitesAndClosesTheApp) {
    useManualClock();
    InjectedValues::userDatabaseAccessing().set(std::make_shared<FailingClear>());
    vc::AttributionValueCollection::shared().setNetwork("Organic");
    storeQuietly(vc::installationValueStorage, "adjustIDKey", "adjust-1");
    storeQuietly(vc::attributionValueStorage, "adidKey", "adid-stays");

    // All steps are defaults here. The local part runs before clear() returns, so the values can
    // be checked without a drain. The attribution values are not wiped as a whole: the network
    // goes, but the adid has to stay.
    vc::EnvironmentClearer().clear();
    EXPECT_EQ(vc::AttributionValueCollection::shared().network(), std::nullopt);
    EXPECT_EQ(vc::AttributionValueCollection::shared().adid(), "adid-stays");
    EXPECT_EQ(vc::InstallationValueCollection::shared().adjustID(), std::nullopt);
    ASSERT_EQ(errors.events().size(), 1u);
    EXPECT_EQ(errors.events()[0].name, "debug_clear_user_database");

    clock->advance(500ms);
    ASSERT_TRUE(drainMainQueueUntil([&] { return steps.has("exit 0 on main"); }));
}

// --- Every default, end to end ------------------------------------------------

// Confirming a switch on the screen model with its defaults: the choice is
// kept for the next launch, the user database, the value collections and the
// analytics queue are emptied, and the process is ended with status 0.
TEST_F(EnvSwitch, ConfirmingASwitchStoresItWipesTheDeviceAndClosesTheApp) {
    velmodels::VelEnvironmentManager::shared().setTargetEnvironment(Environment::production);
    auto userDatabase = InjectedValues::userDatabaseAccessing().get()->userDatabase();
    VelUserCore::Installation installation;
    installation.id = "installation-1";
    vc::VelDatabase::shared().localUpsert(installation);
    // Shows that the row is there beforehand, so the count of 0 at the end is the work of the
    // clear.
    ASSERT_EQ(analyticstest::countRows(*userDatabase, VelUserCore::Installation::tableName()), 1);
    vctest::TempDir analyticsDir;
    auto analytics = analyticstest::openAnalyticsDatabase(analyticsDir);
    analyticstest::queueEvents(*analytics, 3, 2);
    vc::AnalyticsDatabaseHolder::shared().database.set(analytics);
    storeQuietly(vc::attributionValueStorage, "trackerTokenKey", "abc123");

    // Made without actions, so the real store and the real clearer run. The manual clock is not in
    // use either, so the half second passes in real time.
    auto screen = std::make_shared<swiftui::UIHostingController>(vc::EnvSwitchView{vc::EnvSwitchViewModel::make()});
    ASSERT_TRUE(screen->selectOption("Sandbox"));
    ASSERT_TRUE(screen->tapButton("Confirm"));
    ASSERT_TRUE(screen->tapAlertButton("Confirm"));

    // The close comes last, after the analytics clear, so once it is recorded the tables and
    // values can be read without further waiting.
    ASSERT_TRUE(drainMainQueueUntil([&] { return steps.has("exit 0 on main"); }));
    EXPECT_EQ(steps.all(), std::vector<std::string>{"exit 0 on main"});
    EXPECT_EQ(analyticstest::countRows(*userDatabase, VelUserCore::Installation::tableName()), 0);
    EXPECT_EQ(analyticstest::countRows(*analytics, "event"), 0);
    EXPECT_EQ(analyticstest::countRows(*analytics, "parameter"), 0);
    EXPECT_EQ(vc::AttributionValueCollection::shared().trackerToken(), std::nullopt);
    const auto stored =
        foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
        "VelEnvironmentManager" / "targetEnvironment";
    // A second manager on the same file stands in for the next launch: it has to read the stored
    // choice, where the shared manager could answer from memory.
    velmodels::VelEnvironmentManager nextLaunch([stored] { return stored; });
    EXPECT_EQ(nextLaunch.targetEnvironment(), Environment::sandbox);
    EXPECT_TRUE(errors.events().empty());
}

}  // namespace
