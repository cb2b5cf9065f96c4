/*
 * Pins down which schemas derivedVelSchemas returns for each state of the project-module flag, and
 * how the InjectedValues slot freezes that list. The derived list follows the flag on each call,
 * while the slot works out its list on the first read or modify and keeps it until it is written
 * or reset. Flag and slot outlive a single test, so the fixture restores both around each of its
 * tests. Other tests look at the six static schemas themselves: member order, table counts, unique
 * table names, the effect of the storage flag and identity across threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PowerSync/Schema.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "VeloraCloud/database/VelSchemaList.hpp"
#include "VeloraCloud/models/translation/Model.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace {

using velmodels::FeatureFlags::REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC;
using velmodels::FeatureFlags::VEL_STORAGE_ENABLED;
using vc::VelSchema;
using vc::VelSchemaList;

std::vector<std::string> names(const VelSchemaList& list) {
    std::vector<std::string> result;
    for (const auto& schema : list) {
        result.push_back(schema->name());
    }
    return result;
}

std::vector<std::string> typeNames(const VelSchema& schema) {
    std::vector<std::string> result;
    for (const vccommon::RecordType* type : schema.registeredTypes()) {
        result.push_back(type->typeName);
    }
    return result;
}

// Shares its indices with allSixStatics() and with expectedCounts further down, so a schema added
// or moved here has to be added or moved in all three.
const std::vector<std::string> kAllSixInListOrder{"vel_user_core", "vel_erp_core", "tools",
                                                   "education",     "translation",  "agent"};

VelSchemaList allSixStatics() {
    return {VelSchema::velUserCore(), VelSchema::velErpCore(), VelSchema::tools(),
            VelSchema::education(),   VelSchema::translation(), VelSchema::agent()};
}

class VelSchemaListTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Runs before and after each test, so neither a flag left set nor a list already frozen in the
    // slot leaks into the next one.
    static void reset() {
        REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC = false;
        InjectedValues::velSchemas().resetForTesting();
    }
};

TEST_F(VelSchemaListTest, WithoutTheFlagOnlyTheUserCoreSchema) {
    EXPECT_EQ(names(vc::derivedVelSchemas()), std::vector<std::string>{"vel_user_core"});
    const VelSchemaList slot = InjectedValues::velSchemas().get();
    // An assertion rather than an expectation, because the next line indexes slot[0] and must not
    // run on an empty list.
    ASSERT_EQ(names(slot), std::vector<std::string>{"vel_user_core"});
    EXPECT_EQ(slot[0]->registeredTypes().size(), 27u);
}

TEST_F(VelSchemaListTest, WithTheFlagAllSixInListOrderBeingTheStaticsThemselves) {
    REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC = true;
    const VelSchemaList derived = vc::derivedVelSchemas();
    const VelSchemaList slot = InjectedValues::velSchemas().get();
    EXPECT_EQ(names(derived), kAllSixInListOrder);
    EXPECT_EQ(names(slot), kAllSixInListOrder);
    const VelSchemaList statics = allSixStatics();
    for (std::size_t i = 0; i < statics.size(); ++i) {
        // Compares addresses, not contents: both lists must hold the very objects the static
        // accessors return, since an equal copy would have its own registrations.
        EXPECT_EQ(derived[i].get(), statics[i].get()) << statics[i]->name();
        EXPECT_EQ(slot[i].get(), statics[i].get()) << statics[i]->name();
    }
    EXPECT_EQ(VelSchema::agent().get(), VelSchema::agent().get());
    // Education is a listed schema with nothing registered, so an empty schema still takes its
    // place among the six.
    EXPECT_TRUE(VelSchema::education()->registeredTypes().empty());
    EXPECT_TRUE(VelSchema::education()->tables().empty());
}

TEST_F(VelSchemaListTest, TheSlotKeepsTheListOfItsFirstAccessWhileDerivedFollowsTheFlag) {
    struct Case {
        const char* firstAccess;
        bool flagAtFirstAccess;
        std::size_t frozenCount;
    };
    using Access = void (*)();
    // Either kind of first access must freeze the list, even a modify whose callback changes
    // nothing.
    const std::pair<const char*, Access> accesses[] = {
        {"read", [] { InjectedValues::velSchemas().get(); }},
        {"modify", [] { InjectedValues::velSchemas().modify([](VelSchemaList&) {}); }},
    };
    for (const auto& [accessName, access] : accesses) {
        for (const bool flag : {false, true}) {
            SCOPED_TRACE(std::string(accessName) + (flag ? ", flag set" : ", flag unset"));
            // Without this the list frozen by the previous round would still be in the slot, and
            // the new flag value would have no effect on it.
            reset();
            REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC = flag;
            access();
            // Flipping the flag after the access separates the two sources. With flag = true the
            // slot froze six schemas, and the derived list now sees false and returns one; with
            // flag = false it is one frozen and six derived.
            REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC = !flag;
            EXPECT_EQ(vc::derivedVelSchemas().size(), flag ? 1u : 6u);
            EXPECT_EQ(InjectedValues::velSchemas().get().size(), flag ? 6u : 1u);
        }
    }
}

TEST_F(VelSchemaListTest, AHostWrittenListIsWhatLaterReadersSee) {
    // Written before anything has read the slot, so the host's list takes the place of the derived
    // one, order included, and setting the flag afterwards does not bring the six back.
    InjectedValues::velSchemas().set({VelSchema::tools(), VelSchema::velUserCore()});
    EXPECT_EQ(names(InjectedValues::velSchemas().get()), (std::vector<std::string>{"tools", "vel_user_core"}));
    REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC = true;
    EXPECT_EQ(InjectedValues::velSchemas().get().size(), 2u);

    // An empty list counts as a written value: later reads return it as it is and do not derive a
    // new one.
    InjectedValues::velSchemas().set({});
    EXPECT_TRUE(InjectedValues::velSchemas().get().empty());

    // The callback edits the stored list in place. It starts from the empty list set above, so
    // agent ends up as the sole entry.
    InjectedValues::velSchemas().modify([](VelSchemaList& list) { list.push_back(VelSchema::agent()); });
    EXPECT_EQ(names(InjectedValues::velSchemas().get()), std::vector<std::string>{"agent"});
}

TEST_F(VelSchemaListTest, MembersInRegistrationOrderWithOneTablePerMember) {
    // The counts below hold just while storage is off; with it on, the file keys of user core
    // types would add attachment tables.
    ASSERT_FALSE(VEL_STORAGE_ENABLED.load());
    // One count per schema in list order, used for types and tables alike: 27 + 15 + 5 + 0 + 1 +
    // 14 = 62.
    const std::size_t expectedCounts[] = {27, 15, 5, 0, 1, 14};
    const VelSchemaList statics = allSixStatics();
    std::size_t totalTables = 0;
    for (std::size_t i = 0; i < statics.size(); ++i) {
        EXPECT_EQ(statics[i]->name(), kAllSixInListOrder[i]);
        EXPECT_EQ(statics[i]->registeredTypes().size(), expectedCounts[i]) << statics[i]->name();
        EXPECT_EQ(statics[i]->tables().size(), expectedCounts[i]) << statics[i]->name();
        totalTables += statics[i]->tables().size();
    }
    EXPECT_EQ(totalTables, 62u);

    EXPECT_EQ(typeNames(*VelSchema::agent()),
              (std::vector<std::string>{"AgentAiMessage", "AgentUserMessage", "AgentUserMessageFile",
                                        "AgentMessageOption", "AgentMessageSource", "AgentMessageFollowup", "Skill",
                                        "ComposioConnector", "UserOrganizationConnector", "ComposioConnectorTool",
                                        "UserOrganizationConnectorTool", "Workflow", "WorkflowStep",
                                        "AgentRecord"}));
    // Tables follow registration order, so the last one belongs to AgentRecord, whose table name
    // is not simply its type name.
    EXPECT_EQ(VelSchema::agent()->tables().back().name, "agents");
    EXPECT_EQ(typeNames(*VelSchema::tools()),
              (std::vector<std::string>{"BarcodeMessage", "File", "QrCodeMessage", "ShortenedUrl",
                                        "QrCodeAnalyticsMessage"}));
    EXPECT_EQ(typeNames(*VelSchema::translation()), std::vector<std::string>{"Model"});
    EXPECT_EQ(VelSchema::translation()->tables().at(0), Translation::Model::table());
    EXPECT_TRUE(VelSchema::translation()->contains<Translation::Model>());
    // Both schemas register a type called File, but these are separate C++ types, and membership
    // goes by the type and not by its name.
    EXPECT_FALSE(VelSchema::tools()->contains<VelUserCore::File>());
}

// The six schemas share one SQLite file, so no two tables may share a name.
TEST_F(VelSchemaListTest, TableNamesAreUniqueAcrossAllSixSchemas) {
    std::set<std::string> seen;
    powersync::Schema database;
    for (const auto& schema : allSixStatics()) {
        for (const powersync::Table& table : schema->tables()) {
            // insert reports false in second when the name is already there, so the message names
            // the table and the later of the two clashing schemas.
            EXPECT_TRUE(seen.insert(table.name).second) << table.name << " in " << schema->name();
            database.tables.push_back(table);
        }
    }
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_NO_THROW(database.validate());
}

// The statics count the storage flag as it stands when they are built, so
// this runs in a fresh process that sets the flag first.
TEST(VelSchemaListStorageTest, ModuleSchemasGetNoAttachmentTablesWithStorageEnabled) {
    // The threadsafe style re-executes the test binary for the child, so no static built by an
    // earlier test is carried over into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 needs the exact module counts of 14, 5, 1 and 0
    // and also more than 27 user core tables, which proves the flag really was in effect.
    EXPECT_EXIT(
        {
            VEL_STORAGE_ENABLED = true;
            const bool noAttachments = VelSchema::agent()->tables().size() == 14 &&
                                       VelSchema::tools()->tables().size() == 5 &&
                                       VelSchema::translation()->tables().size() == 1 &&
                                       VelSchema::education()->tables().empty();
            const bool userCoreHasThem = VelSchema::velUserCore()->tables().size() > 27;
            std::exit(noAttachments && userCoreHasThem ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VelSchemaListConcurrencyTest, ConcurrentFirstReadersShareOneInstanceOfEachSchema) {
    constexpr int kThreads = 8;
    std::vector<VelSchemaList> seen(kThreads);
    {
        // Each thread writes just its own element of the presized vector, so no lock is needed.
        // The jthreads join when this block ends, before the comparison reads the results.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&seen, i] { seen[i] = allSixStatics(); });
        }
    }
    for (int i = 1; i < kThreads; ++i) {
        for (std::size_t s = 0; s < seen[0].size(); ++s) {
            EXPECT_EQ(seen[i][s].get(), seen[0][s].get());
        }
    }
    // Index 5 is agent; its full 14 types show that the shared instance was completely registered.
    EXPECT_EQ(seen[0][5]->registeredTypes().size(), 14u);
}

}  // namespace
