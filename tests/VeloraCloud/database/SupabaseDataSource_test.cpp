/*
 * Exercises remote reads through the shared database object against a local development backend,
 * and the wait for the first sync of local databases. The fixture seeds rows, signs a client in
 * and puts it in the injected slot, from which each read takes its client. Tests then judge a read
 * by the rows returned and by the backend's request log, which starts empty. The sync tests need
 * no backend: they drive real database objects by reporting completion, closing them or requesting
 * a stop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <stop_token>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "PowerSync/SqliteError.hpp"
#include "Runtime/CancellationError.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/database/FirstSync.hpp"
#include "VeloraCloud/database/SupabaseQueryBuildable.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/agent/AgentRecord.hpp"
#include "support/DevBackend.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using VelUserCore::Installation;
using velmodels::PaginationOptions;
using velmodels::ReadMode;

// The two-digit padding makes text order equal number order for the 60 seeded rows: "row-02" sorts
// before "row-10", which it would not as "row-2".
std::string rowId(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "row-%02d", index);
    return text;
}

// Keeps the order of the rows, so comparing the result with a range checks order as well as
// content.
std::vector<std::string> ids(const std::vector<Installation>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) {
        result.push_back(row.id);
    }
    return result;
}

// Both ends are included: 0 to 19 gives 20 ids.
std::vector<std::string> idRange(int first, int last) {
    std::vector<std::string> result;
    for (int i = first; i <= last; ++i) {
        result.push_back(rowId(i));
    }
    return result;
}

class SupabaseDataSourceTest : public ::testing::Test {
protected:
    SupabaseDataSourceTest() {
        client_ = std::make_shared<supabase::SupabaseClient>(backend_.url(), backend_.anonKey());
        // Installations are the signed-in user's own rows.
        const auto userId = client_->auth().signInAnonymously().user.id;
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 60; ++i) {
            rows.push_back({{"id", rowId(i)}, {"app_version", "1." + std::to_string(i)}, {"user_id", userId}});
        }
        backend_.seedRows("vel_user_core", "installation", rows);
        // A decoy in a table of the same name in another schema: a read that ignored the record's
        // schema would return "public-row".
        backend_.seedRows("public", "installation", nlohmann::json::array({{{"id", "public-row"}}}));
        InjectedValues::supabaseClient().set(client_);
        // Drops the requests made while setting up, so that tests can count from zero. It has to
        // stay the last step of the constructor.
        backend_.clearRequestLog();
    }
    // The slot outlives the fixture, so without this reset the next test could find a client whose
    // backend is gone.
    ~SupabaseDataSourceTest() override { InjectedValues::supabaseClient().resetForTesting(); }

    static vc::VelDatabase& db() { return vc::VelDatabase::shared(); }

    // Declared before the client, so it is started first and destroyed last; the client is built
    // from its address.
    vctest::DevBackend backend_;
    std::shared_ptr<supabase::SupabaseClient> client_;
};

TEST_F(SupabaseDataSourceTest, PagesAreInclusiveRowRanges) {
    // The options are an offset and a length. Offset 0 with length 20 must end at row 19; taking
    // 20 as the inclusive last row would give 21 rows.
    EXPECT_EQ(ids(db().read<Installation>(ReadMode::remote, PaginationOptions{0, 20})), idRange(0, 19));
    EXPECT_EQ(ids(db().read<Installation>(ReadMode::remote, PaginationOptions{40, 20})), idRange(40, 59));
}

TEST_F(SupabaseDataSourceTest, WithoutAPageTheWholeTableOfTheRecordsSchemaIsRead) {
    const auto rows = db().read<Installation>(ReadMode::remote);
    EXPECT_EQ(ids(rows), idRange(0, 59));
    EXPECT_EQ(rows.at(7).appVersion, "1.7");

    const auto log = backend_.requestLog();
    // All 60 rows must come from a single request, not from a series of pages.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/rest/v1/installation");
}

TEST_F(SupabaseDataSourceTest, AgentRecordsComeFromTheAgentsTableOfTheAgentSchema) {
    backend_.seedRows("agent", "agents",
                      nlohmann::json::array({{{"id", "ag-1"}, {"name", "Helper"}, {"skill_ids", {"s1", "s2"}}}}));
    const auto agents = db().read<Agent::AgentRecord>(ReadMode::remote);
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0].id, "ag-1");
    EXPECT_EQ(agents[0].name, "Helper");
    EXPECT_EQ(backend_.requestLog().at(0)["path"], "/rest/v1/agents");
}

TEST_F(SupabaseDataSourceTest, BadOrEmptyPagesSendNoRequest) {
    // A page of length zero is a valid question with an empty answer, while a negative offset is
    // an error. Both are settled before anything is sent, as the empty log shows.
    EXPECT_TRUE(db().read<Installation>(ReadMode::remote, PaginationOptions{10, 0}).empty());
    EXPECT_THROW(db().read<Installation>(ReadMode::remote, PaginationOptions{-1, 20}), vc::InvalidPaginationError);
    EXPECT_TRUE(backend_.requestLog().empty());
}

TEST_F(SupabaseDataSourceTest, WithoutAClientTheReadFailsWithNoClientAndLogsNothing) {
    InjectedValues::supabaseClient().set(nullptr);
    vctest::LogCapture logs;
    // Caught by hand because the kind inside the error is checked, not just its type.
    try {
        db().read<Installation>(ReadMode::remote);
        ADD_FAILURE() << "read without a client";
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error.kind(), vc::InternalError::Kind::noClient);
    }
    EXPECT_TRUE(logs.records().empty());
    EXPECT_TRUE(backend_.requestLog().empty());
}

TEST_F(SupabaseDataSourceTest, TheQueryBuildableAdapterIsTheClientsTableSelection) {
    const auto buildable = vc::queryBuildable(client_);
    // The row counts trace the adapter's work: "n1" is seeded, inserting "n2" makes two, and
    // deleting "n1" leaves one.
    backend_.seedRows("public", "notes", nlohmann::json::array({{{"id", "n1"}}}));
    const auto inserted = buildable->_from("notes")->insert(nlohmann::json{{"id", "n2"}}).execute();
    EXPECT_EQ(inserted.status, 201);
    const auto selected = buildable->_from("notes")->select("id").execute();
    EXPECT_EQ(selected.value.size(), 2u);
    const auto deleted = buildable->_from("notes")->delete_().eq("id", "n1").execute();
    EXPECT_EQ(backend_.rows("public", "notes").size(), 1u);
    (void)deleted;
}

// A wait that must not end is cut short by a stop request, so a wait that
// ends too early shows as a missing CancellationError.
TEST(WaitForFirstSync, ReturnsForAnEmptyListAndWaitsForEachDatabaseInListOrder) {
    std::stop_source stop;
    stop.request_stop();
    // The stop has already been requested, yet an empty list returns normally, as there is nothing
    // to wait for.
    EXPECT_NO_THROW(vc::waitForFirstSync({}, stop.get_token()));
    vctest::TempDir dir;
    auto first = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{}, (dir / "a.sqlite").string());
    auto second = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{}, (dir / "b.sqlite").string());

    second->reportSyncCompleted();
    EXPECT_THROW(vc::waitForFirstSync({first, second}, stop.get_token()), runtime::CancellationError)
        << "the second database's sync does not end the wait for the first";

    auto other = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{}, (dir / "c.sqlite").string());
    // This wait has no stop token and runs on its own thread, so only the sync reported below can
    // end it. The second database has already synced.
    auto waiter = std::async(std::launch::async, [&] { vc::waitForFirstSync({first, second}); });
    first->reportSyncCompleted();
    // Fetching the result joins the wait and rethrows whatever it threw.
    EXPECT_NO_THROW(waiter.get());
    // The first database has synced by now, so the cancellation can only come from waiting for the
    // other one.
    EXPECT_THROW(vc::waitForFirstSync({first, other}, stop.get_token()), runtime::CancellationError)
        << "the second database is waited for once the first has synced";
}

TEST(WaitForFirstSync, TheFirstFailureEndsTheWait) {
    vctest::TempDir dir;
    auto closed = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{}, (dir / "a.sqlite").string());
    auto never = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{}, (dir / "b.sqlite").string());
    closed->close();
    // Nothing reports a sync for the second database and no stop token is given, so the closed
    // database's error is the only thing that can end this call.
    EXPECT_THROW(vc::waitForFirstSync({closed, never}), powersync::SqliteError);
}

}  // namespace
