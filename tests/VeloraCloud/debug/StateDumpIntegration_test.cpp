// The state dump and the menu's texts with a backend client signed in at the
// local backend: the first-rows section and the client's session lines, and
// no token anywhere in what a developer would mail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../identity/DevClient.hpp"
#include "../records/UpsertTables.hpp"
#include "DebugTestSupport.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/debug/DebugTextLines.hpp"
#include "VeloraCloud/debug/DebugValueText.hpp"
#include "VeloraCloud/debug/SecretMasking.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCommon/RecordJSON.hpp"
#include "VeloraCloudCommon/RecordText.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/DevBackend.hpp"

namespace {

// A std::string, so that + with a literal on either side joins text.
const std::string kSeparator = vc::kDebugSeparatorLine;

// Members are built in declaration order and destroyed in reverse: dev takes the backend by its
// constructor, so backend has to stand before it. All three exist before the constructor's body
// signs in.
class StateDumpIntegration : public debugtest::DebugFixture {
protected:
    // Signs in first and then puts the client into the injected slot, so that a test body starts
    // with a client that already holds a session.
    StateDumpIntegration() {
        dev.client->auth().signInAnonymously();
        InjectedValues::supabaseClient().set(dev.client);
    }

    // Dereferences the current session without a check, which is valid only while the client is
    // signed in. It reads the client anew on each call and returns a copy.
    supabase::Session clientSession() const { return *dev.client->auth().currentSession(); }

    // The closing lines the dump must have: both tokens masked and the user's id in upper case.
    // There is no line break after the id, because the test compares this with the very end of the
    // dump.
    std::string sessionLines() const {
        const auto s = clientSession();
        return "currentSession?.accessToken = " + vc::maskedToken(s.accessToken) +
               "\ncurrentSession?.refreshToken = " + vc::maskedToken(s.refreshToken) +
               "\ncurrentSession?.user.id = " + vc::upperCasedIdentifier(s.user.id);
    }

    vctest::UpsertTables tables;
    vctest::DevBackend backend;
    identitytest::DevClient dev{backend};
};

// No test row has been stored here, so each of the three sections reads nil. The two checks pin
// the start and the end of the dump and leave the middle open.
TEST_F(StateDumpIntegration, WithEmptyTablesTheDumpOpensWithThreeEmptyFirstRowsAndEndsWithTheClientsSession) {
    const std::string dump = vc::VeloraCloud::shared().getCloudData();
    // Stops right after "adGroup = ", so the order of the sections is fixed but not the value that
    // follows.
    const std::string opening = "firstMediaSourceAttributions = nil\n" + kSeparator + "\nfirstInstallations = nil\n" +
                                kSeparator + "\nfirstDevices = nil\n" + kSeparator +
                                "\nAttributionValueCollection.shared.adGroup = ";
    EXPECT_TRUE(dump.starts_with(opening)) << dump;
    EXPECT_TRUE(dump.ends_with("\n" + kSeparator + "\n" + sessionLines())) << dump;
}

// Rows as the sync service would bring them: stored at the backend by a
// device upsert's procedure, then copied into the local tables.
TEST_F(StateDumpIntegration, TheFirstRowsAreTheFirstLocalRowOfEachTableInFull) {
    // The installations carry the id of the signed-in user.
    const auto userId = clientSession().user.id;
    // Two installations, so that "first" means a choice between rows; inst-2 has no adjust_id.
    backend.seedRows("vel_user_core", "installation",
                     {{{"id", "inst-1"}, {"vel_user_id", userId}, {"app_version", "2.4.1"}, {"adjust_id", "adjust-1"}},
                      {{"id", "inst-2"}, {"vel_user_id", userId}, {"app_version", "2.5.0"}}});
    backend.seedRows("vel_user_core", "media_source_attribution",
                     {{"id", "attr-1"}, {"network", "Organic"}, {"cost_amount", 1.25}});
    backend.seedRows("vel_user_core", "device", {{"id", "dev-1"}, {"device_name", "lab-01"}});
    auto& database = vc::VelDatabase::shared();
    // Rows are decoded from the backend's JSON and stored in the order the backend returns them.
    for (const auto& row : backend.rows("vel_user_core", "installation")) {
        database.localUpsert(vccommon::decodeJSON<VelUserCore::Installation>(row));
    }
    database.localUpsert(vccommon::decodeJSON<VelUserCore::MediaSourceAttribution>(
        backend.rows("vel_user_core", "media_source_attribution")[0]));
    database.localUpsert(vccommon::decodeJSON<VelUserCore::Device>(backend.rows("vel_user_core", "device")[0]));

    // The pointer is there only for its type: Record is deduced from it and the null value is
    // never read. front() needs at least one local row, which the upserts above provide.
    const auto first = [&]<class Record>(const Record*) {
        return vccommon::describe(database.read<Record>(velmodels::ReadMode::local).front());
    };
    // The first row is asked of the database instead of being taken to be inst-1, so the test
    // requires the dump to agree with a local read in whatever order that read has.
    const std::string expected =
        "firstMediaSourceAttributions = " + first(static_cast<VelUserCore::MediaSourceAttribution*>(nullptr)) + "\n" +
        kSeparator + "\nfirstInstallations = " + first(static_cast<VelUserCore::Installation*>(nullptr)) + "\n" +
        kSeparator + "\nfirstDevices = " + first(static_cast<VelUserCore::Device*>(nullptr)) + "\n" + kSeparator + "\n";
    const std::string dump = vc::VeloraCloud::shared().getCloudData();
    EXPECT_TRUE(dump.starts_with(expected)) << dump;
    // Both sides of the comparison above describe the same rows, so it would also hold if describe
    // left the values out. These two lines make sure that stored values really appear in the text.
    EXPECT_NE(expected.find("Organic"), std::string::npos);
    EXPECT_NE(expected.find("lab-01"), std::string::npos);
}

// The session in the menu, in the client, in the store and quoted whole in
// a careless log line: none of its tokens survives in any text.
TEST_F(StateDumpIntegration, NoTextShowsAWholeTokenOfTheSession) {
    const auto session = clientSession();
    // The tokens are planted in three more places before any text is made: the session recorder, a
    // log message and the menu's model.
    vccore::SessionRecorder::shared().setValue(vccore::VCSession{session.accessToken, session.refreshToken});
    vccommon::VelLogger::logWithClassPrefix("Careless", "log()",
                                            "token=" + session.accessToken + " refresh=" + session.refreshToken,
                                            vccommon::LogLevel::warning());
    vc::SheetViewModel model;
    model.session = session;

    // The order matters: fullDebugText is picked by index 2 further down.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"basicStateText", model.basicStateText()},
        {"getCloudData", vc::VeloraCloud::shared().getCloudData()},
        {"fullDebugText", model.fullDebugText()},
    };
    // SCOPED_TRACE adds the text's name to a failure, since the checks are the same for the three
    // texts.
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(text.find(session.accessToken), std::string::npos);
        EXPECT_EQ(text.find(session.refreshToken), std::string::npos);
        // Cuts the token before its last dot: of "header.payload.signature" the part
        // "header.payload" remains, which must not appear either.
        EXPECT_EQ(text.find(session.accessToken.substr(0, session.accessToken.rfind('.'))), std::string::npos)
            << "not even the unsigned part";
    }
    // The careless log line must still be in the full text with both tokens masked in place.
    // Without this check, a text that dropped the line would pass as well.
    const std::string& full = texts[2].second;
    EXPECT_NE(full.find("token=" + vc::maskedToken(session.accessToken) + " refresh=" +
                        vc::maskedToken(session.refreshToken)),
              std::string::npos);
    EXPECT_NE(full.find("sessionID: "), std::string::npos);
    EXPECT_EQ(full.find("sessionID: ???"), std::string::npos) << "the backend's tokens carry a session claim";
}

}  // namespace
