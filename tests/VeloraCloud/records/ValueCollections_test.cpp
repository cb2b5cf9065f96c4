/*
 * Checks the attribution and installation value collections, whose members read and write through
 * to a store, report failures and in some cases signal a change after a delay. Tables of member
 * pointers let one loop cover the text members. The first fixture puts scripted stores, a manual
 * clock, an event recorder and a log capture around both collections, so a test decides when a
 * store fails and when time passes. Signals arrive on a send queue, so tests advance the clock
 * first and then wait for that queue. A second fixture uses encrypted stores to check that values
 * persist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/EventRecorder.hpp"
#include "Foundation/Decimal.hpp"
#include "Foundation/UserDefaults.hpp"
#include "support/LogCapture.hpp"
#include "Runtime/ManualClock.hpp"
#include "ScriptedStore.hpp"
#include "support/TempDir.hpp"
#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/EncryptedValueStore.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace {

using namespace std::chrono_literals;
using foundation::Decimal;
using vc::AttributionValueCollecting;
using vc::AttributionValueCollection;
using vc::InstallationValueCollecting;
using vc::InstallationValueCollection;
using Channel = vctest::EventRecorder::Channel;
using Text = std::optional<std::string>;

// One table row per text member. The pointers belong to the collecting interface and are applied
// to the concrete collections with `.*`, which lets one loop exercise differently named members.
template <typename Collecting>
struct TextMember {
    const char* key;
    Text (Collecting::*get)() const;
    void (Collecting::*set)(const Text&);
    // Whether calling the setter makes the collection send an update. The signal tests split the
    // tables on this flag.
    bool signals;
};

using A = AttributionValueCollecting;
// A text member is covered by the loops below only if it has a row here. In this table the tracker
// token and the adid signal.
const std::vector<TextMember<A>> attributionTexts = {
    {"trackerTokenKey", &A::trackerToken, &A::setTrackerToken, true},
    {"trackerNameKey", &A::trackerName, &A::setTrackerName, false},
    {"networkKey", &A::network, &A::setNetwork, false},
    {"campaignKey", &A::campaign, &A::setCampaign, false},
    {"adGroupKey", &A::adGroup, &A::setAdGroup, false},
    {"creativeKey", &A::creative, &A::setCreative, false},
    {"clickLabelKey", &A::clickLabel, &A::setClickLabel, false},
    {"costTypeKey", &A::costType, &A::setCostType, false},
    {"costCurrencyKey", &A::costCurrency, &A::setCostCurrency, false},
    {"adidKey", &A::adid, &A::setAdid, true},
};

using I = InstallationValueCollecting;
// The installation side of the same scheme. The APNS device token, the Adjust ID and the Amplitude
// ID signal, the other rows stay silent.
const std::vector<TextMember<I>> installationTexts = {
    {"velUserIDKey", &I::velUserID, &I::setVelUserID, false},
    {"appleDeviceTokenAPNSKey", &I::appleDeviceTokenAPNS, &I::setAppleDeviceTokenAPNS, true},
    {"adjustIDKey", &I::adjustID, &I::setAdjustID, true},
    {"oneSignalIDKey", &I::oneSignalID, &I::setOneSignalID, false},
    {"oneSignalUserIDKey", &I::oneSignalUserID, &I::setOneSignalUserID, false},
    {"firebaseAppInstanceIDKey", &I::firebaseAppInstanceID, &I::setFirebaseAppInstanceID, false},
    {"amplitudeIDKey", &I::amplitudeID, &I::setAmplitudeID, true},
    {"oneSignalSubscriptionIDKey", &I::oneSignalSubscriptionID, &I::setOneSignalSubscriptionID, false},
};

// When each signal arrived (on the manual clock) and whether it arrived on
// the collection's send queue.
class SignalLog {
public:
    // The caller must keep the returned subscription for as long as it wants signals. The callback
    // holds plain references to this log and to the collection, so both must outlive the
    // subscription, while the clock is kept alive by the shared pointer.
    template <typename Collection>
    combine::AnyCancellable subscribe(Collection& collection, std::shared_ptr<runtime::Clock> clock) {
        return collection.updates().sink([this, &collection, clock] {
            std::lock_guard lock(mutex_);
            stamps_.push_back(clock->steadyNow());
            // Asked inside the callback, because the answer depends on which queue is running at
            // that moment. The test thread reads the stored result later.
            onSendQueue_.push_back(collection.sendQueue().isCurrent());
            changed_.notify_all();
        });
    }

    // Waits up to ten seconds of real time, not of the manual clock. It accepts more signals than
    // asked for, so a test that needs an exact number must check the size itself.
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return stamps_.size() >= count; });
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return stamps_.size();
    }
    std::vector<runtime::Clock::SteadyTime> stamps() const {
        std::lock_guard lock(mutex_);
        return stamps_;
    }
    // Also true for an empty log, so check the count before relying on it.
    bool allOnSendQueue() const {
        std::lock_guard lock(mutex_);
        return std::ranges::all_of(onSendQueue_, [](bool on) { return on; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<runtime::Clock::SteadyTime> stamps_;
    std::vector<bool> onSendQueue_;
};

// Members are public because the functions in the case tables receive the fixture from outside the
// class. Declaration order matters: the stores and the clock must exist before the collections
// that are built from them.
class ValueCollectionsTest : public ::testing::Test {
public:
    // Records of `logs` after the first `from`.
    std::vector<vccommon::LogRecord> logsSince(std::size_t from) const {
        // The start is clamped to the size, so a `from` of 5 with 3 records gives an empty list
        // and not an iterator past the end.
        auto records = logs.records();
        return {records.begin() + static_cast<std::ptrdiff_t>(std::min(from, records.size())), records.end()};
    }

    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    std::shared_ptr<vctest::ScriptedStore<std::string>> attributionStore =
        std::make_shared<vctest::ScriptedStore<std::string>>();
    std::shared_ptr<vctest::ScriptedStore<Decimal>> amountStore = std::make_shared<vctest::ScriptedStore<Decimal>>();
    std::shared_ptr<vctest::ScriptedStore<std::string>> installationStore =
        std::make_shared<vctest::ScriptedStore<std::string>>();
    vctest::EventRecorder events{vctest::EventRecorder::Slots::trackEventAndError};
    vctest::LogCapture logs;
    // Both collections get the fixture's clock, so one `advance` moves the delays of either.
    AttributionValueCollection attribution{{attributionStore, amountStore, clock}};
    InstallationValueCollection installation{{installationStore, clock}};
};

TEST_F(ValueCollectionsTest, EveryMemberReadsAndWritesThroughToItsStoreKey) {
    for (const auto& member : attributionTexts) {
        SCOPED_TRACE(member.key);
        EXPECT_EQ((attribution.*member.get)(), std::nullopt);
        // Put into the store without going through the collection. The getter has already returned
        // none once, so reading "stored" next shows that it did not remember that answer.
        attributionStore->preset(member.key, "stored");
        EXPECT_EQ((attribution.*member.get)(), "stored");
        (attribution.*member.set)("written");
        EXPECT_EQ(attributionStore->peek(member.key), "written");
        EXPECT_EQ((attribution.*member.get)(), "written");
    }
    for (const auto& member : installationTexts) {
        SCOPED_TRACE(member.key);
        EXPECT_EQ((installation.*member.get)(), std::nullopt);
        installationStore->preset(member.key, "stored");
        EXPECT_EQ((installation.*member.get)(), "stored");
        (installation.*member.set)("written");
        EXPECT_EQ(installationStore->peek(member.key), "written");
    }
    // The amount is a Decimal and lives in a store of its own, so it cannot share the text table
    // and is checked by hand.
    EXPECT_EQ(attribution.costAmount(), std::nullopt);
    attribution.setCostAmount(*Decimal::parse("1.25"));
    EXPECT_EQ(amountStore->peek("costAmountKey"), Decimal::parse("1.25"));
    EXPECT_EQ(attribution.costAmount(), Decimal::parse("1.25"));

    // Successful reads and writes, and reads of absent keys, must leave no log line and no event.
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(logs.records().empty());
}

// One failing member, described by functions that take the fixture. This hides whether the value
// is text or a Decimal, and lets the list be built without a fixture at hand.
struct FailureCase {
    std::string key;
    std::function<void(ValueCollectionsTest&)> failStore;
    std::function<bool(ValueCollectionsTest&)> readsNone;  // runs the failing getter
    std::function<void(ValueCollectionsTest&)> write;      // runs the failing setter
    // Looks into the store directly, since the collection's own getter is failing at that point.
    std::function<bool(ValueCollectionsTest&)> keptOldValue;
    std::string classPrefix;
    std::string getEvent;
    std::string setEvent;
    // The recorder channel the report must arrive on. It differs between the text members and the
    // cost amount.
    Channel channel;
};

// Gives 19 cases: ten attribution texts, the cost amount and eight installation texts. The old
// values these cases compare with are preset by the test, not here.
std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const auto& member : attributionTexts) {
        // The row is captured by copy, so every function keeps its own member after the loop has
        // moved on.
        cases.push_back({
            member.key,
            [](ValueCollectionsTest& t) { t.attributionStore->failReads = t.attributionStore->failWrites = true; },
            [member](ValueCollectionsTest& t) { return !(t.attribution.*member.get)(); },
            [member](ValueCollectionsTest& t) { (t.attribution.*member.set)("new"); },
            [member](ValueCollectionsTest& t) { return t.attributionStore->peek(member.key) == "old"; },
            "AttributionValueCollection",
            velmodels::String::attributionCollectionGet,
            velmodels::String::attributionCollectionSet,
            Channel::trackError,
        });
    }
    // The cost amount uses the same event names as the attribution texts but reports through
    // `trackEvent` instead of `trackError`. The old value is 1 and the refused one is 2.
    cases.push_back({
        "costAmountKey",
        [](ValueCollectionsTest& t) { t.amountStore->failReads = t.amountStore->failWrites = true; },
        [](ValueCollectionsTest& t) { return !t.attribution.costAmount(); },
        [](ValueCollectionsTest& t) { t.attribution.setCostAmount(Decimal(2)); },
        [](ValueCollectionsTest& t) { return t.amountStore->peek("costAmountKey") == Decimal(1); },
        "AttributionValueCollection",
        velmodels::String::attributionCollectionGet,
        velmodels::String::attributionCollectionSet,
        Channel::trackEvent,
    });
    for (const auto& member : installationTexts) {
        cases.push_back({
            member.key,
            [](ValueCollectionsTest& t) { t.installationStore->failReads = t.installationStore->failWrites = true; },
            [member](ValueCollectionsTest& t) { return !(t.installation.*member.get)(); },
            [member](ValueCollectionsTest& t) { (t.installation.*member.set)("new"); },
            [member](ValueCollectionsTest& t) { return t.installationStore->peek(member.key) == "old"; },
            "InstallationValueCollection",
            velmodels::String::installationCollectionGet,
            velmodels::String::installationCollectionSet,
            Channel::trackError,
        });
    }
    return cases;
}

// Old values go in before any store starts failing, so a refused write can be told apart from one
// that replaced or erased the value.
TEST_F(ValueCollectionsTest, AFailedReadOrWriteIsLoggedOnceAndReportedThroughItsChannel) {
    for (const auto& key : attributionTexts) {
        attributionStore->preset(key.key, "old");
    }
    for (const auto& key : installationTexts) {
        installationStore->preset(key.key, "old");
    }
    amountStore->preset("costAmountKey", Decimal(1));

    // Checks the single log line and the single event left by one failing call. An `ASSERT` in a
    // lambda leaves only the lambda, so the remaining cases still run.
    const auto expectOneFailure = [&](std::size_t logsBefore, const FailureCase& c, const std::string& verb,
                                      const std::string& eventName) {
        const auto lines = logsSince(logsBefore);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].tag, c.classPrefix);
        // The method name joins the verb and the store key, for example "get networkKey" or "set
        // costAmountKey".
        EXPECT_EQ(lines[0].methodName, verb + " " + c.key);
        EXPECT_EQ(lines[0].level, vccommon::LogLevel::Kind::error);
        EXPECT_EQ(lines[0].message, "Error: " + vctest::ScriptedStore<std::string>::failure().description());
        const auto reported = events.events();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].channel, c.channel);
        EXPECT_EQ(reported[0].name, eventName);
        // The event carries only the reason of the error, while the log line above holds its full
        // description.
        EXPECT_EQ(reported[0].parameters, (nlohmann::json{{"error", "The disk is full."}}));
    };

    for (const auto& c : failureCases()) {
        SCOPED_TRACE(c.key);
        // Turns on failing reads and writes for this case's store. The switches stay on for the
        // later cases, which either use the same store or turn on their own.
        c.failStore(*this);

        // The helper expects exactly one event in total, so the events are cleared before each
        // call. The log is not cleared, so its length is noted instead.
        events.clear();
        auto logsBefore = logs.records().size();
        EXPECT_TRUE(c.readsNone(*this));
        expectOneFailure(logsBefore, c, "get", c.getEvent);

        events.clear();
        logsBefore = logs.records().size();
        c.write(*this);
        EXPECT_TRUE(c.keptOldValue(*this));
        expectOneFailure(logsBefore, c, "set", c.setEvent);
    }
}

TEST_F(ValueCollectionsTest, WithoutASinkAFailureIsOnlyLogged) {
    // The fixture's recorder has already filled both slots, so they are emptied here before the
    // first failure happens.
    InjectedValues::trackError().resetForTesting();
    InjectedValues::trackEvent().resetForTesting();
    attributionStore->failReads = true;
    amountStore->failReads = true;

    // One member for each channel: the network would report through `trackError` and the cost
    // amount through `trackEvent`. Each still leaves its own log line, two in all.
    EXPECT_EQ(attribution.network(), std::nullopt);
    EXPECT_EQ(attribution.costAmount(), std::nullopt);

    EXPECT_EQ(logs.records().size(), 2u);
    EXPECT_TRUE(events.events().empty());
}

// For stored members, none means "leave as it is", not "delete". A caller cannot clear a stored
// value through these setters.
TEST_F(ValueCollectionsTest, SettingNoneWritesNothingAndKeepsTheStoredValue) {
    for (const auto& member : attributionTexts) {
        attributionStore->preset(member.key, "kept");
        (attribution.*member.set)(std::nullopt);
        EXPECT_EQ(attributionStore->peek(member.key), "kept") << member.key;
    }
    for (const auto& member : installationTexts) {
        installationStore->preset(member.key, "kept");
        (installation.*member.set)(std::nullopt);
        EXPECT_EQ(installationStore->peek(member.key), "kept") << member.key;
    }
    amountStore->preset("costAmountKey", Decimal(3));
    attribution.setCostAmount(std::nullopt);
    EXPECT_EQ(amountStore->peek("costAmountKey"), Decimal(3));

    // Values placed with `preset` do not count as writes, so the total stays at zero unless a
    // setter reached a store.
    EXPECT_EQ(attributionStore->writes() + installationStore->writes() + amountStore->writes(), 0);
}

// One call that must signal. `prepare` runs once before subscribing, and `act` runs three times
// with the call numbers 0 to 2.
struct SignalCase {
    std::string name;
    // Selects the collection the test subscribes to: true for installation, false for attribution.
    bool installationSide;
    std::function<void(ValueCollectionsTest&)> prepare;
    std::function<void(ValueCollectionsTest&, int call)> act;
};

// Three cases for each of the five signalling members, plus `send()`, make 16. The variants show
// that the signal follows the call itself, whether or not a value was stored.
std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    const auto none = [](ValueCollectionsTest&) {};
    for (const auto& member : attributionTexts) {
        if (!member.signals) {
            continue;
        }
        const std::string key = member.key;
        // The call number goes into the text, so the three calls write "value 0", "value 1" and
        // "value 2" and never repeat a value.
        const auto set = [member](ValueCollectionsTest& t, int call) {
            (t.attribution.*member.set)("value " + std::to_string(call));
        };
        cases.push_back({key, false, none, set});
        // Setting none writes nothing, yet the signal is still expected.
        cases.push_back({key + " to none", false, none,
                         [member](ValueCollectionsTest& t, int) { (t.attribution.*member.set)(std::nullopt); }});
        // The write is refused and the old value stays, yet the signal is still expected.
        cases.push_back({key + " with failing writes", false,
                         [](ValueCollectionsTest& t) { t.attributionStore->failWrites = true; }, set});
    }
    for (const auto& member : installationTexts) {
        if (!member.signals) {
            continue;
        }
        const std::string key = member.key;
        const auto set = [member](ValueCollectionsTest& t, int call) {
            (t.installation.*member.set)("value " + std::to_string(call));
        };
        cases.push_back({key, true, none, set});
        cases.push_back({key + " to none", true, none,
                         [member](ValueCollectionsTest& t, int) { (t.installation.*member.set)(std::nullopt); }});
        cases.push_back({key + " with failing writes", true,
                         [](ValueCollectionsTest& t) { t.installationStore->failWrites = true; }, set});
    }
    // Signals without a setter, so it has no row in the member tables.
    cases.push_back({"send()", true, none, [](ValueCollectionsTest& t, int) { t.installation.send(); }});
    return cases;
}

// Three calls 10 ms apart give three signals, each 50 ms after its own call.
TEST_F(ValueCollectionsTest, EachSignallingCallSignalsOnce50MillisecondsLaterOnTheSendQueue) {
    for (const auto& c : signalCases()) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left its store failing, so both switches are reset before
        // `prepare` picks the state for this one.
        attributionStore->failWrites = false;
        installationStore->failWrites = false;
        c.prepare(*this);

        // Declared before the subscription, so it is destroyed after it and the callback never
        // outlives the log it writes to.
        SignalLog signals;
        const auto subscription =
            c.installationSide ? signals.subscribe(installation, clock) : signals.subscribe(attribution, clock);
        const auto start = clock->steadyNow();
        for (int call = 0; call < 3; ++call) {
            // No advance before the first call, so the calls fall at 0, 10 and 20 ms after
            // `start`.
            if (call > 0) {
                clock->advance(10ms);
            }
            c.act(*this, call);
        }
        // 20 ms have passed, so this brings the clock to 49 ms, just short of the first signal.
        // The loop then steps to 50, 60 and 70 ms.
        clock->advance(29ms);
        for (std::size_t expected = 1; expected <= 3; ++expected) {
            // Each step waits for its signal before time moves on. The stamp is read when the
            // callback runs, so jumping straight to 70 ms could stamp all three signals with 70.
            clock->advance(expected == 1 ? 1ms : 10ms);
            ASSERT_TRUE(signals.waitForCount(expected));
        }

        const auto stamps = signals.stamps();
        // `waitForCount` is content with more than three, so this is what catches an extra signal
        // that has already arrived.
        ASSERT_EQ(stamps.size(), 3u);
        EXPECT_EQ(stamps[0] - start, 50ms);
        EXPECT_EQ(stamps[1] - start, 60ms);
        EXPECT_EQ(stamps[2] - start, 70ms);
        EXPECT_TRUE(signals.allOnSendQueue());
    }
    EXPECT_EQ(installation.sendQueue().label(), "com.velora.InstallationValueCollection.send");
    EXPECT_EQ(attribution.sendQueue().label(), "com.velora.AttributionValueCollection.send");
}

TEST_F(ValueCollectionsTest, NonSignallingMembersAndTheStoreIdentifierStaySilent) {
    SignalLog attributionSignals;
    SignalLog installationSignals;
    const auto a = attributionSignals.subscribe(attribution, clock);
    const auto i = installationSignals.subscribe(installation, clock);

    for (const auto& member : attributionTexts) {
        if (!member.signals) {
            (attribution.*member.set)("value");
        }
    }
    attribution.setCostAmount(Decimal(5));
    for (const auto& member : installationTexts) {
        if (!member.signals) {
            (installation.*member.set)("value");
        }
    }
    // Kept in memory rather than in a store, and expected to signal no more than the silent text
    // members do.
    installation.setAppleAppID(42);
    // Far beyond the 50 ms delay, so a signal wrongly scheduled by a setter above would be due by
    // now.
    clock->advance(1s);
    // Work queued now runs after every signal due by now.
    attribution.sendQueue().sync([] {});
    installation.sendQueue().sync([] {});

    EXPECT_EQ(attributionSignals.count(), 0u);
    EXPECT_EQ(installationSignals.count(), 0u);
}

TEST_F(ValueCollectionsTest, SendTouchesNoValue) {
    SignalLog signals;
    const auto subscription = signals.subscribe(installation, clock);
    installation.send();
    clock->advance(50ms);
    // Waiting first makes sure the delayed work has been delivered before the store is checked for
    // reads and writes.
    ASSERT_TRUE(signals.waitForCount(1));
    EXPECT_EQ(installationStore->writes(), 0);
    EXPECT_TRUE(installationStore->reads().empty());
}

TEST_F(ValueCollectionsTest, PendingSignalsGoWithTheCollection) {
    // Lives outside the block, so it can still be read after the collection is gone.
    SignalLog signals;
    {
        InstallationValueCollection shortLived{{installationStore, clock}};
        const auto subscription = signals.subscribe(shortLived, clock);
        // This setter and the `send()` below each schedule a signal, but the clock does not move
        // inside the block, so both are still pending when the collection is destroyed.
        shortLived.setAdjustID("adjust");
        shortLived.send();
    }
    clock->advance(1s);
    EXPECT_EQ(signals.count(), 0u);
}

TEST_F(ValueCollectionsTest, TheStoreIdentifierLivesInMemoryOnly) {
    EXPECT_EQ(installation.appleAppID(), std::nullopt);
    installation.setAppleAppID(1234567890);
    EXPECT_EQ(installation.appleAppID(), 1234567890);
    EXPECT_EQ(installationStore->writes(), 0);
    // Here none does clear the value, unlike the stored members, where it keeps the old one.
    installation.setAppleAppID(std::nullopt);
    EXPECT_EQ(installation.appleAppID(), std::nullopt);

    installation.setAppleAppID(7);
    // Shares the store with the first collection, which still holds 7, and yet starts with none.
    InstallationValueCollection nextRun{{installationStore, clock}};
    EXPECT_EQ(nextRun.appleAppID(), std::nullopt);
}

// `shared()` hands out the interface type, so the casts check that the real collections stand
// behind it.
TEST(ValueCollectionsSharedTest, EachCollectionExistsOncePerProcess) {
    auto& attribution = AttributionValueCollection::shared();
    auto& installation = InstallationValueCollection::shared();
    EXPECT_EQ(&attribution, &AttributionValueCollection::shared());
    EXPECT_EQ(&installation, &InstallationValueCollection::shared());
    EXPECT_NE(dynamic_cast<AttributionValueCollection*>(&attribution), nullptr);
    EXPECT_NE(dynamic_cast<InstallationValueCollection*>(&installation), nullptr);
}

// The real encrypted stores, over user-defaults suites in a temp folder.
class PersistedValueCollectionsTest : public ::testing::Test {
protected:
    // Each call opens a new storage object. The key and IV are the same for both suites, and only
    // the suite name separates their data.
    static std::shared_ptr<vellocalstorage::VelLocalStorage> openSuite(const char* suiteName) {
        return std::make_shared<vellocalstorage::VelLocalStorage>(
            vccore::Constants::velLocalStorageKey(), vccore::Constants::velLocalStorageIV(),
            vellocalstorage::VelLocalStorage::UserDefaultConfiguration{suiteName});
    }
    // The text and the amount store share one storage, so their values lie in the same suite and
    // must use different keys. No clock is passed, which leaves that option at its default.
    static AttributionValueCollection::Options attributionOptions() {
        auto storage = openSuite(AttributionValueCollection::suiteName);
        return {std::make_shared<vc::EncryptedValueStore<std::string>>(storage),
                std::make_shared<vc::EncryptedValueStore<Decimal>>(storage)};
    }
    static InstallationValueCollection::Options installationOptions() {
        return {std::make_shared<vc::EncryptedValueStore<std::string>>(
            openSuite(InstallationValueCollection::suiteName))};
    }

    // Runs before the fixture's members are destroyed, so the temp folder still exists while the
    // stores are reset.
    void TearDown() override { foundation::UserDefaults::resetStoresForTesting(); }

    vctest::ScopedFileRoots roots;
    vctest::EventRecorder events{vctest::EventRecorder::Slots::trackEventAndError};
};

TEST_F(PersistedValueCollectionsTest, ValuesSurviveANewProcessUntilTheirKeyIsRemovedFromTheSuite) {
    {
        // The block plays the first process: its collections and their storages are gone before
        // the stores are reset and opened again.
        AttributionValueCollection attribution(attributionOptions());
        InstallationValueCollection installation(installationOptions());
        // Each value contains its own key, such as "a-networkKey", so two members mixed up in the
        // suite would show.
        for (const auto& member : attributionTexts) {
            (attribution.*member.set)(std::string("a-") + member.key);
        }
        attribution.setCostAmount(*Decimal::parse("0.35"));
        for (const auto& member : installationTexts) {
            (installation.*member.set)(std::string("i-") + member.key);
        }
        installation.setAppleAppID(99);
    }
    // Must come after the first pair is gone and before the second is opened, so that the reads
    // below depend on what was persisted and not on state left in this process.
    foundation::UserDefaults::resetStoresForTesting();

    AttributionValueCollection attribution(attributionOptions());
    InstallationValueCollection installation(installationOptions());
    for (const auto& member : attributionTexts) {
        EXPECT_EQ((attribution.*member.get)(), std::string("a-") + member.key);
    }
    EXPECT_EQ(attribution.costAmount(), Decimal::parse("0.35"));
    for (const auto& member : installationTexts) {
        EXPECT_EQ((installation.*member.get)(), std::string("i-") + member.key);
    }
    EXPECT_EQ(installation.appleAppID(), std::nullopt);

    // Removed through a separate user-defaults object, using the plain store key. The open
    // collections see it on their next read, so they keep no copy of their own.
    foundation::UserDefaults(AttributionValueCollection::suiteName).removeObject("adidKey");
    foundation::UserDefaults(InstallationValueCollection::suiteName).removeObject("adjustIDKey");
    EXPECT_EQ(attribution.adid(), std::nullopt);
    EXPECT_EQ(installation.adjustID(), std::nullopt);
    // A neighbouring value is still there, so only the named key was removed.
    EXPECT_EQ(attribution.network(), "a-networkKey");
    EXPECT_TRUE(events.events().empty());
}

}  // namespace
