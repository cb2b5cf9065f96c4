// The debug menu's texts and the facade's state dump and clears, over real
// stores in a temp folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "DebugTestSupport.hpp"
#include "VeloraCloud/debug/DebugTextLines.hpp"
#include "VeloraCloud/debug/SecretMasking.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace std::chrono_literals;
using debugtest::kAttributionID;
using debugtest::kDeviceID;
using debugtest::kInstallationID;

// The rule line frames the sections of the full debug text, while the separator line closes each
// block inside the state dump.
const std::string kRule = vc::kDebugRuleLine;
const std::string kSeparator = vc::kDebugSeparatorLine;

// Adds to the shared debug fixture the three identifiers that most texts here end with, once as
// stored values and once as the lines expected from them. Both helpers use the same constants, so
// a test that calls storeIdentifiers() can append identifierLines() to its expected text.
class StateText : public debugtest::DebugFixture {
protected:
    // The attribution identifier has to be stored before a text is read, because reading the basic
    // state creates one when none exists, and its value would then be unknown to
    // identifierLines().
    void storeIdentifiers() {
        storeDeviceID(kDeviceID);
        storeInstallationID(kInstallationID);
        vc::AttributionIDRecorder::shared().setValue(kAttributionID);
    }

    // The result ends with a newline, so it can follow the session lines directly and be followed
    // directly by a rule line. When there are no session lines it joins straight onto the
    // appVersion line.
    static std::string identifierLines() {
        return "deviceID: " + kDeviceID.uuidString() + "\ninstallationID: " + kInstallationID.uuidString() +
               "\nattributionID: " + kAttributionID.uuidString() + "\n";
    }
};

// The session block is there as a whole or not at all. Each case gives just that block, and the
// expected text is the fixed head, the block and the identifier lines, so a stray blank line in
// place of an absent block would fail too.
TEST_F(StateText, TheSessionLinesNeedASessionWhoseTokenDecodesAndShowMissingClaimsAsUnknown) {
    storeIdentifiers();
    const std::string head = "bundleID: co.velora.debug-test\nappVersion: 417\n";
    const nlohmann::json allClaims = {{"sub", "u"}, {"session_id", "s-1"}, {"organization_id", "org-9"},
                                      {"organization_type", "business"}};
    // A copy of the full session in which the token alone is replaced. Its user and email are
    // still intact, so the missing userID and email lines in this case show that the token decides
    // over the whole block.
    auto undecodable = session(allClaims);
    undecodable.accessToken = "not-a-token";
    struct Case {
        const char* name;
        std::optional<supabase::Session> session;
        std::string sessionLines;
    };
    const std::vector<Case> cases = {
        {"no session", std::nullopt, ""},
        {"undecodable token", undecodable, ""},
        {"every claim", session(allClaims),
         "userID: 5E55E55E-0000-4000-8000-000000000001\nisAnonymous: false\nemail: dev@velora.test\n"
         "sessionID: s-1\norganizationID: org-9\norganizationType: business\n"},
        {"no organisation claims", session({{"session_id", "s-2"}}, "user-7", std::nullopt, true),
         "userID: USER-7\nisAnonymous: true\nemail: \nsessionID: s-2\norganizationID: ???\norganizationType: ???\n"},
        {"no claims of interest", session({{"sub", "u"}}),
         "userID: 5E55E55E-0000-4000-8000-000000000001\nisAnonymous: false\nemail: dev@velora.test\n"
         "sessionID: ???\norganizationID: ???\norganizationType: ???\n"},
    };
    for (const auto& c : cases) {
        vc::SheetViewModel model;
        model.session = c.session;
        EXPECT_EQ(model.basicStateText(), head + c.sessionLines + identifierLines()) << c.name;
    }
}

TEST_F(StateText, AFreshInstallShowsUnknownsAndAnAttributionIdentifierThatStays) {
    foundation::Bundle::main().setIdentifier(std::nullopt);
    foundation::Bundle::main().setBuildVersion(std::nullopt);
    // This must hold before the first read, or the test could not tell an identifier created by
    // the read from one that was already there.
    ASSERT_EQ(vc::AttributionIDRecorder::shared().debug_getExisting(), std::nullopt);

    vc::SheetViewModel model;
    const std::string first = model.basicStateText();
    const auto created = vc::AttributionIDRecorder::shared().debug_getExisting();
    ASSERT_TRUE(created) << "the read creates the identifier";
    EXPECT_EQ(first, "deviceID: ???\ninstallationID: ???\nattributionID: " + created->uuidString() + "\n");
    // The same model and then a new one give the identical text, so the identifier created by the
    // first read was stored and is not made afresh for each read or each model.
    EXPECT_EQ(model.basicStateText(), first);
    EXPECT_EQ(vc::SheetViewModel().basicStateText(), first);
}

// The address is compared with the constant it is taken from, and also checked not to be empty,
// because two empty strings would pass the comparison alone. A new model starts without a session.
TEST_F(StateText, TheLogMailGoesToTheSettingsRecipientUnderAFixedSubject) {
    vc::SheetViewModel model;
    EXPECT_EQ(model.emailAddress, vccore::Constants::debugLogMailRecipient());
    EXPECT_FALSE(model.emailAddress.empty());
    EXPECT_EQ(model.emailSubject, "Log dump");
    EXPECT_EQ(model.session, std::nullopt);
}

// Builds an entry that differs from the others in its time, level and message alone, so the
// remaining parts of each expected log line are the same.
vccommon::LogRecord logEntry(std::chrono::seconds sinceStartOf2024, vccommon::LogLevel::Kind level,
                             std::string message) {
    vccommon::LogRecord entry;
    // 1704067200 is midnight UTC at the start of 2024. An offset of 65 s therefore has to print as
    // 2024-01-01 00:01:05.000 when the model writes its times in GMT.
    entry.time = std::chrono::system_clock::time_point(std::chrono::seconds(1704067200) + sinceStartOf2024);
    entry.level = level;
    entry.context = "VeloraCloud";
    entry.tag = "SupabaseClient+setSession";
    entry.methodName = "setSession()";
    entry.message = std::move(message);
    return entry;
}

// Every value stored, a stored session and a session in the model, no
// backend client (so no first-rows section): the whole text, line for line.
TEST_F(StateText, TheFullDebugTextOfASeededStateReadsExactlySo) {
    // The basic section prints these identifiers, and the detailed section prints them again from
    // their recorders, so both parts of the expected text depend on this call.
    storeIdentifiers();
    auto& attribution = vc::AttributionValueCollection::shared();
    attribution.setAdGroup("group-1");
    attribution.setCampaign("winter");
    attribution.setClickLabel("label");
    // The amount is parsed as a decimal from text and has to come out with the same digits,
    // "1.25".
    attribution.setCostAmount(foundation::Decimal::parse("1.25"));
    attribution.setCostCurrency("CHF");
    attribution.setCostType("CPI");
    attribution.setCreative("banner");
    attribution.setNetwork("Organic");
    attribution.setTrackerName("tracker");
    // Values such as this one are written under their storage key and not through a setter of the
    // collection. A mistyped key would leave the value unset, and its line in the dump would not
    // match.
    storeQuietly(vc::attributionValueStorage, "trackerTokenKey", "abc123");
    // The adid is stored although the expected text has no line for it. The exact comparison at
    // the end thus also proves that the dump leaves it out.
    storeQuietly(vc::attributionValueStorage, "adidKey", "adid-1");
    auto& installation = vc::InstallationValueCollection::shared();
    storeQuietly(vc::installationValueStorage, "adjustIDKey", "adjust-1");
    installation.setVelUserID("vel-1");
    installation.setAppleAppID(1234567890);
    storeQuietly(vc::installationValueStorage, "appleDeviceTokenAPNSKey", "apns-1");
    installation.setFirebaseAppInstanceID("firebase-1");
    storeQuietly(vc::installationValueStorage, "amplitudeIDKey", "amplitude-1");
    installation.setOneSignalID("onesignal-1");
    installation.setOneSignalUserID("onesignal-user-1");
    installation.setOneSignalSubscriptionID("onesignal-sub-1");

    // Two different sessions are in play. This one goes into the model and feeds the basic
    // section, the other goes into the recorder and feeds the detailed one, so a text that took
    // its values from the wrong session would not match.
    const auto menuSession = session({{"session_id", "s-1"}, {"organization_id", "org-9"},
                                      {"organization_type", "education"}});
    // The refresh token is 14 characters long, which is the number in the "<token, 14 characters>"
    // texts expected below. A change to this string has to change that number too.
    const vccore::VCSession stored{debugtest::makeJWT({{"sub", "stored"}}), "st0red-refresh"};
    vccore::SessionRecorder::shared().setValue(stored);

    // The model takes its entries from this closure and its times in GMT, so the text does not
    // depend on what the process has logged or on the machine's time zone. The closure refers to
    // both sessions by reference, so they have to outlive the model.
    vc::SheetViewModel model(vc::SheetViewModel::LogSource{
        [&] {
            return std::vector<vccommon::LogRecord>{
                logEntry(1s, vccommon::LogLevel::Kind::info, "set session"),
                logEntry(65s, vccommon::LogLevel::Kind::warning,
                         "sent " + menuSession.accessToken + " and " + stored.refreshToken),
            };
        },
        foundation::TimeZoneKind::gmt});
    model.session = menuSession;

    // Three sections stand between rule lines, and the "\n\n\n" after a closing rule makes two
    // blank lines before the next section. The dump's last block ends with its separator, directly
    // before the rule. Each log line ends with a space after the level. Masks of access tokens are
    // built with vc::maskedToken, so their wording is not checked here, whereas the refresh
    // token's mask is written out.
    const std::string expected =
        kRule + "\nBasic State Data\n"
        "bundleID: co.velora.debug-test\n"
        "appVersion: 417\n"
        "userID: 5E55E55E-0000-4000-8000-000000000001\n"
        "isAnonymous: false\n"
        "email: dev@velora.test\n"
        "sessionID: s-1\n"
        "organizationID: org-9\n"
        "organizationType: education\n" +
        identifierLines() + kRule + "\n\n\n" + kRule + "\nDetailed State Data\n" +
        "AttributionValueCollection.shared.adGroup = group-1\n"
        "AttributionValueCollection.shared.campaign = winter\n"
        "AttributionValueCollection.shared.clickLabel = label\n"
        "AttributionValueCollection.shared.costAmount = 1.25\n"
        "AttributionValueCollection.shared.costCurrency = CHF\n"
        "AttributionValueCollection.shared.costType = CPI\n"
        "AttributionValueCollection.shared.creative = banner\n"
        "AttributionValueCollection.shared.network = Organic\n"
        "AttributionValueCollection.shared.trackerName = tracker\n"
        "AttributionValueCollection.shared.trackerToken = abc123\n" +
        kSeparator + "\n" +
        "InstallationValueCollection.shared.adjustID = adjust-1\n"
        "InstallationValueCollection.shared.velUserID = vel-1\n"
        "InstallationValueCollection.shared.appleAppID = 1234567890\n"
        "InstallationValueCollection.shared.appleDeviceTokenAPNS = apns-1\n"
        "InstallationValueCollection.shared.firebaseAppInstanceID = firebase-1\n"
        "InstallationValueCollection.shared.amplitudeID = amplitude-1\n"
        "InstallationValueCollection.shared.oneSignalID = onesignal-1\n"
        "InstallationValueCollection.shared.oneSignalUserID = onesignal-user-1\n"
        "InstallationValueCollection.shared.oneSignalSubscriptionID = onesignal-sub-1\n" +
        kSeparator + "\n" +
        "SessionRecorder.shared.getValue() = accessToken: " + vc::maskedToken(stored.accessToken) +
        ", refreshToken: <token, 14 characters>\n" + kSeparator + "\n" +
        "UUID?.debug_getExistingAttributionID() = " + kAttributionID.uuidString() + "\n" + kSeparator + "\n" +
        "UUID?.debug_getExistingInstallationID() = " + kInstallationID.uuidString() + "\n" + kSeparator + "\n" +
        "UserDefaults(suiteName: Constants.appGroup)?.object(forKey: \"DeviceIDRecorder\") = " +
        kDeviceID.uuidString() + "\n" +
        "DeviceIDRecorder.shared.debug_getExisting() = " + kDeviceID.uuidString() + "\n" + kSeparator + "\n" +
        kRule + "\n\n\n" + kRule + "\nLog Data\n" +
        "2024-01-01 00:00:01.000 VeloraCloud | SupabaseClient+setSession setSession(): set session [info] \n" +
        "2024-01-01 00:01:05.000 VeloraCloud | SupabaseClient+setSession setSession(): sent " +
        vc::maskedToken(menuSession.accessToken) + " and <token, 14 characters> [warning] \n" + kRule + "\n";
    EXPECT_EQ(model.fullDebugText(), expected);
}

// The heading and both rule lines remain, with no blank line or placeholder between heading and
// closing rule. The log source is given without a time zone here, as there is no time to print.
TEST_F(StateText, AnEmptyLogLeavesTheLogSectionEmpty) {
    vc::SheetViewModel model(vc::SheetViewModel::LogSource{[] { return std::vector<vccommon::LogRecord>{}; }});
    const std::string text = model.fullDebugText();
    EXPECT_TRUE(text.ends_with(kRule + "\nLog Data\n" + kRule + "\n")) << text;
}

TEST_F(StateText, TheLogSectionComesFromTheProcessLoggerByDefault) {
    // The identifier makes the marker easy to tell from other entries that the process logger may
    // hold.
    vccommon::VelLogger::logWithClassPrefix("StateText", "test()", "marker-" + kDeviceID.uuidString(),
                                            vccommon::LogLevel::notice());
    const std::string text = vc::SheetViewModel().fullDebugText();
    // The search starts at the log heading, so a marker in an earlier section would not count. If
    // the heading were missing, find() would give npos and substr() would throw, which also fails
    // the test.
    const auto log = text.substr(text.find("Log Data\n"));
    // Just the part after the time is compared, because the entry is stamped with the current
    // time. The leading space pins the place where the class name starts.
    EXPECT_NE(log.find(" StateText test(): marker-" + kDeviceID.uuidString() + " [notice] \n"), std::string::npos);
}

// --- The state dump and the clears -----------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    // Splits at each newline and keeps empty pieces. "a\nb" gives two lines, "a\n" gives "a" and
    // an empty one, and an empty text gives a single empty line, so the result is never empty.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // For the last piece end is npos, and the count becomes far larger than what is left;
        // substr() cuts it down to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Pins the first line and the last two lines of the dump, so a block added before the attribution
// values or after the device identifier would be noticed. Since the split keeps empty pieces, a
// last line equal to the separator also means that the dump does not end with a newline.
TEST_F(StateText, WithoutABackendClientTheDumpRunsFromTheAttributionBlockToTheDeviceIdentifier) {
    const auto lines = linesOf(vc::VeloraCloud::shared().getCloudData());
    // With fewer than two lines, size() - 2 below would wrap around and index far outside the
    // vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "AttributionValueCollection.shared.adGroup = nil");
    EXPECT_EQ(lines[lines.size() - 2], "DeviceIDRecorder.shared.debug_getExisting() = nil");
    EXPECT_EQ(lines.back(), kSeparator);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SessionRecorder.shared.getValue() = nil"), 1);
}

// Fills both collections, clears them and then uses the dump itself as the check. A value that a
// clear forgets shows up as a line that does not end in "nil".
TEST_F(StateText, TheKeyTableClearsEmptyEveryValueButTheAdid) {
    auto& attribution = vc::AttributionValueCollection::shared();
    auto& installation = vc::InstallationValueCollection::shared();
    // Each value has to be set before the clears, or its "nil" line would prove nothing. A new
    // value in either collection needs a line here as well.
    storeQuietly(vc::attributionValueStorage, "trackerTokenKey", "t");
    attribution.setTrackerName("n");
    attribution.setNetwork("w");
    attribution.setCampaign("c");
    attribution.setAdGroup("g");
    attribution.setCreative("r");
    attribution.setClickLabel("l");
    attribution.setCostType("y");
    attribution.setCostAmount(foundation::Decimal::parse("2"));
    attribution.setCostCurrency("EUR");
    storeQuietly(vc::attributionValueStorage, "adidKey", "adid-stays");
    installation.setVelUserID("v");
    storeQuietly(vc::installationValueStorage, "appleDeviceTokenAPNSKey", "a");
    storeQuietly(vc::installationValueStorage, "adjustIDKey", "j");
    installation.setOneSignalID("o");
    installation.setOneSignalUserID("u");
    installation.setFirebaseAppInstanceID("f");
    storeQuietly(vc::installationValueStorage, "amplitudeIDKey", "m");
    installation.setOneSignalSubscriptionID("s");

    vc::VeloraCloud::clearAttributionValueCollection();
    vc::VeloraCloud::clearInstallationValueCollection();

    // The lines are picked by their prefix and not from a list of names, so a value added to the
    // dump later is checked too.
    for (const auto& line : linesOf(vc::VeloraCloud::shared().getCloudData())) {
        if (line.starts_with("AttributionValueCollection.") || line.starts_with("InstallationValueCollection.")) {
            if (line.starts_with("InstallationValueCollection.shared.appleAppID")) continue;  // kept in memory only
            EXPECT_TRUE(line.ends_with(" = nil")) << line;
        }
    }
    // The adid has no line in the dump, so it is read through its getter.
    EXPECT_EQ(attribution.adid(), "adid-stays");
}

// Holds the user database's clear until the test lets it go, and can fail it.
class HeldDatabaseClear final : public vc::UserDatabaseAccessing {
public:
    // The clear is expected to go through clear() alone. Opening the database on the way would end
    // in this exception.
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { throw std::logic_error("not opened here"); }
    // Blocks the thread that calls it until release(). The facade has to call it on another thread
    // than the test's, because the test calls release() only after the facade has returned, and
    // both would otherwise wait for ever.
    void clear(bool clearLocal) override {
        std::unique_lock lock(mutex_);
        started_ = true;
        clearLocal_ = clearLocal;
        changed_.notify_all();
        // Waiting gives up the mutex, so the test can ask ended() and clearLocal() while the clear
        // is held. The predicate covers a release that came before the wait began.
        changed_.wait(lock, [&] { return released_; });
        // Set before the throw, so a failing clear counts as ended as well.
        ended_ = true;
        if (failure_) throw std::runtime_error("disk I/O error");
    }
    // Both flags change under one lock, so the waiting clear cannot wake up and miss that it is
    // meant to fail.
    void release(bool fail) {
        std::lock_guard lock(mutex_);
        released_ = true;
        failure_ = fail;
        changed_.notify_all();
    }
    // Gives false after ten seconds without a start, so a clear that is never begun fails the test
    // and does not hang it.
    bool waitUntilStarted() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_; });
    }
    bool ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    bool clearLocal() const {
        std::lock_guard lock(mutex_);
        return clearLocal_;
    }

private:
    // Guards all the flags below, which are written and read on different threads. It is mutable
    // because the const getters lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
    bool ended_ = false;
    bool failure_ = false;
    bool clearLocal_ = false;
};

// The parameter says whether the database clear fails. Both runs share all the checks up to the
// release, since the failure can have no effect before then.
class CloudDataClearing : public StateText, public ::testing::WithParamInterface<bool> {
protected:
    // The injected database access outlives a single test, so it is reset here and later tests do
    // not meet the held one.
    ~CloudDataClearing() override { InjectedValues::userDatabaseAccessing().resetForTesting(); }
};

// The call returns while the database clear is still held; what it clears
// itself is gone by then, the rest once its tasks end. A failing database
// clear is logged and reported, and changes nothing else.
TEST_P(CloudDataClearing, ReturnsBeforeTheDatabaseClearEndsAndClearsEverythingElse) {
    const bool databaseClearFails = GetParam();
    auto database = std::make_shared<HeldDatabaseClear>();
    InjectedValues::userDatabaseAccessing().set(database);
    storeIdentifiers();
    vccore::SessionRecorder::shared().setValue(vccore::VCSession{"access", "refresh"});
    foundation::UserDefaults("AttributionUpsertRecorder").set("x", "AttributionUpsertRecorder");
    foundation::UserDefaults("DeviceUpsertRecorder").set("y", "DeviceUpsertRecorder");
    // A second key in the same defaults suite. It has to survive, which shows that the clear
    // removes the recorder's own key and not the whole suite.
    foundation::UserDefaults("DeviceUpsertRecorder").set("kept", "other");
    vc::AttributionValueCollection::shared().setNetwork("Organic");
    storeQuietly(vc::attributionValueStorage, "adidKey", "adid-stays");
    storeQuietly(vc::installationValueStorage, "adjustIDKey", "adjust-1");
    // Has to exist before the call, so that the error logged by a failing clear is among its
    // records.
    vctest::LogCapture logs;

    // Gives one handle for the clear of the core's state and one for that of the database. What is
    // checked directly below has to be gone without waiting for either of them.
    auto [coreClear, databaseClear] = vc::VeloraCloud::shared().debug_clearCloudDataForTesting();
    EXPECT_EQ(foundation::UserDefaults("AttributionUpsertRecorder").object("AttributionUpsertRecorder"), std::nullopt);
    EXPECT_EQ(foundation::UserDefaults("DeviceUpsertRecorder").object("DeviceUpsertRecorder"), std::nullopt);
    EXPECT_EQ(foundation::UserDefaults("DeviceUpsertRecorder").stringValue("other"), "kept");
    EXPECT_EQ(vc::AttributionValueCollection::shared().network(), std::nullopt);
    EXPECT_EQ(vc::AttributionValueCollection::shared().adid(), "adid-stays");
    EXPECT_EQ(vc::InstallationValueCollection::shared().adjustID(), std::nullopt);

    // The clear may begin only after the call has returned, so its start is awaited before the
    // checks on its argument and on its still being held.
    ASSERT_TRUE(database->waitUntilStarted());
    EXPECT_TRUE(database->clearLocal());
    EXPECT_FALSE(database->ended()) << "the call returned while the clear was held";
    // The core's clear has to finish while the database clear is still held. If it waited for the
    // database, the test would stop here.
    coreClear.wait();
    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(0), std::nullopt);
    EXPECT_EQ(vccore::DeviceIDRecorder::shared().debug_getExisting(), std::nullopt);
    EXPECT_EQ(vc::AttributionIDRecorder::shared().debug_getExisting(), kAttributionID) << "not cloud state";

    database->release(databaseClearFails);
    // This returns normally in both runs: a failing clear ends up as an event and a log entry and
    // not as an exception for whoever waits on it.
    databaseClear.get();
    if (databaseClearFails) {
        // The count is asserted first because the next checks index into the events.
        ASSERT_EQ(errors.events().size(), 1u);
        EXPECT_EQ(errors.events()[0].name, "debug_clear_user_database");
        // The parameter carries the text of the exception thrown by HeldDatabaseClear, unchanged.
        EXPECT_EQ((*errors.events()[0].parameters)["error"], "disk I/O error");
        EXPECT_TRUE(std::ranges::any_of(logs.records(), [](const vccommon::LogRecord& r) {
            return r.level == vccommon::LogLevel::Kind::error && r.methodName == "debug_clearCloudData()";
        }));
    } else {
        EXPECT_TRUE(errors.events().empty());
    }
}

// The generator turns false into the name "Succeeding" and true into "Failing", so a failed run
// can be told from its name.
INSTANTIATE_TEST_SUITE_P(DatabaseClear, CloudDataClearing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Failing" : "Succeeding"; });

}  // namespace
