/*
 * Exercises VelSchema, which collects record types and derives the table list from them.
 * Registering a type appends the type, then its table, then one attachment table per file key if
 * the storage flag is on at that moment. Two small record types cover these rules on fresh
 * schemas, and the later tests check the members of the static user core and ERP core schemas. The
 * storage flag is global and the statics are built once per process, so tests that turn it on use
 * a scoped guard and take care not to build a static under it.
 */
#include "VeloraCloud/database/VelSchema.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "PowerSync/AttachmentTable.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "support/AllRecordTypes.hpp"

namespace SchemaTestModels {

// A record with two file keys, in a schema of its own.
struct Album : vccommon::DatabaseRecord<Album> {
    static constexpr std::string_view typeName = "Album";
    static constexpr std::string_view schemaName = "media";
    // The order of the keys is the order of the attachment tables: cover first, then audio.
    static constexpr std::array fileKeys{std::string_view("cover_file_id"), std::string_view("audio_file_id")};
    std::string id;
    std::optional<std::string> coverFileId;
    std::optional<std::string> audioFileId;
    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{field("id", "id", &Album::id), field("cover_file_id", "coverFileId", &Album::coverFileId),
                          field("audio_file_id", "audioFileId", &Album::audioFileId)};
    }
};

// Has no file keys, so it adds a single table whatever the storage flag says.
struct Track : vccommon::DatabaseRecord<Track> {
    static constexpr std::string_view typeName = "Track";
    static constexpr std::string_view schemaName = "media";
    std::string id;
    static constexpr auto fields() { return std::tuple{vccommon::field("id", "id", &Track::id)}; }
};

}  // namespace SchemaTestModels

namespace {

using SchemaTestModels::Album;
using SchemaTestModels::Track;
using vc::VelSchema;

// Sets the global storage flag for one scope and puts the earlier value back on exit, even when a
// failed assertion returns early. Guards can nest, since each one remembers the value it replaced.
class StorageFlag {
public:
    // exchange stores the new value and returns the old one in a single atomic step.
    explicit StorageFlag(bool enabled) : previous_(velmodels::FeatureFlags::VEL_STORAGE_ENABLED.exchange(enabled)) {}
    ~StorageFlag() { velmodels::FeatureFlags::VEL_STORAGE_ENABLED = previous_; }

private:
    bool previous_;
};

std::vector<std::string> tableNames(const VelSchema& schema) {
    std::vector<std::string> names;
    for (const auto& table : schema.tables()) {
        names.push_back(table.name);
    }
    return names;
}

std::vector<std::string> typeNames(const VelSchema& schema) {
    std::vector<std::string> names;
    for (const auto* type : schema.registeredTypes()) {
        names.push_back(type->typeName);
    }
    return names;
}

TEST(VelSchemaTest, StartsEmpty) {
    const VelSchema schema("media");
    EXPECT_EQ(schema.name(), "media");
    EXPECT_TRUE(schema.tables().empty());
    EXPECT_TRUE(schema.registeredTypes().empty());
    // Asking about a type that was never registered is a plain false, not an error.
    EXPECT_FALSE(schema.contains<Album>());
}

TEST(VelSchemaTest, RegistersTypeAndTableWithoutAttachmentsWhileStorageIsOff) {
    const StorageFlag off(false);
    VelSchema schema("media");
    schema.registerDatabaseStorable<Album>();
    // Compares pointers: the schema lists the address of the one shared record type, not a copy of
    // it.
    EXPECT_EQ(schema.registeredTypes(), (std::vector<const vccommon::RecordType*>{&vccommon::recordType<Album>()}));
    EXPECT_EQ(schema.tables(), (std::vector<powersync::Table>{Album::table()}));
    EXPECT_TRUE(schema.contains<Album>());
    EXPECT_FALSE(schema.contains<Track>());
}

TEST(VelSchemaTest, AttachmentTablesFollowTheirTableWhileStorageIsOn) {
    VelSchema schema("media");
    {
        // The flag matters at registration, not when tables are read, so this guard covers just
        // the first two calls.
        const StorageFlag on(true);
        schema.registerDatabaseStorable<Album>();
        schema.registerDatabaseStorable<Track>();
    }
    // Storage is off again here, so the second Album adds only its own table. It also shows that a
    // repeated type is appended rather than merged: the tables read album, cover, audio, track,
    // album.
    schema.registerDatabaseStorable<Album>();
    EXPECT_EQ(tableNames(schema), (std::vector<std::string>{"album", "attachments_album_cover_file_id",
                                                            "attachments_album_audio_file_id", "track", "album"}));
    EXPECT_EQ(schema.tables()[1], powersync::AttachmentTable("attachments_album_cover_file_id"));
    EXPECT_EQ(typeNames(schema), (std::vector<std::string>{"Album", "Track", "Album"}));
}

TEST(VelSchemaTest, TypeWithoutTableIsRegisteredWithoutOne) {
    // A changed copy of Track's record type. The schema hands out pointers to its types, so the
    // copy is declared first and thus outlives the schema.
    vccommon::RecordType tableless = vccommon::recordType<Track>();
    tableless.table.reset();
    VelSchema schema("media");
    schema.registerType(tableless);
    EXPECT_EQ(schema.registeredTypes().size(), 1u);
    EXPECT_TRUE(schema.tables().empty());
    EXPECT_TRUE(schema.contains(tableless));
    // The copy still carries Track's type and schema names, so a lookup by name would wrongly find
    // Track here.
    EXPECT_FALSE(schema.contains<Track>()) << "membership is the type's identity, not its names";
}

TEST(VelSchemaTest, SnapshotsDoNotChangeWithLaterRegistrations) {
    VelSchema schema("media");
    const auto tablesBefore = schema.tables();
    const auto typesBefore = schema.registeredTypes();
    schema.registerDatabaseStorable<Track>();
    EXPECT_TRUE(tablesBefore.empty());
    EXPECT_TRUE(typesBefore.empty());
}

TEST(VelSchemaTest, ContainmentIsPerSchemaInstance) {
    VelSchema first("media");
    // Same name as the first schema, so a registry keyed by schema name would fail the last
    // expectation.
    VelSchema second("media");
    first.registerDatabaseStorable<Track>();
    EXPECT_TRUE(first.contains<Track>());
    EXPECT_FALSE(second.contains<Track>());
}

TEST(VelSchemaTest, EqualityComparesNameAndTypeCountOnly) {
    VelSchema albums("media");
    VelSchema tracks("media");
    // Both are named media and hold no types. One Album makes it 1 against 0 and unequal; one
    // Track on the other side makes it 1 against 1, equal again although the types differ.
    EXPECT_TRUE(albums == tracks);
    albums.registerDatabaseStorable<Album>();
    EXPECT_FALSE(albums == tracks);
    tracks.registerDatabaseStorable<Track>();
    EXPECT_TRUE(albums == tracks);
    EXPECT_TRUE(albums == albums);

    vccommon::RecordType capitalised = vccommon::recordType<Track>();
    // The type has to carry the new schema name too, because registering it under a name that does
    // not match would stop the process.
    capitalised.schema = "Media";
    VelSchema other("Media");
    other.registerType(capitalised);
    // One type on each side, so the letter case of the name is the sole difference.
    EXPECT_FALSE(other == tracks);
}

TEST(VelSchemaDeathTest, RegisteringATypeOfAnotherSchemaStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message names the table, the schema being registered on and the schema the type
    // declares. The matcher includes the closing newline.
    EXPECT_DEATH(
        {
            VelSchema schema("agent");
            schema.registerDatabaseStorable<VelUserCore::Installation>();
        },
        ::testing::HasSubstr("Attempted to register table/type: installation against the wrong schema. "
                             "Required schema: agent, derived schema: vel_user_core\n"));
    // The same names in other letter case are still a mismatch, so the check compares them
    // exactly.
    EXPECT_DEATH(
        {
            VelSchema schema("Vel_User_Core");
            schema.registerDatabaseStorable<VelUserCore::Installation>();
        },
        ::testing::HasSubstr("Attempted to register table/type: installation against the wrong schema. "
                             "Required schema: Vel_User_Core, derived schema: vel_user_core\n"));
}

TEST(VelSchemaTest, AttachmentTableNameJoinsItsPartsWithOneUnderscore) {
    EXPECT_EQ(vc::powerSyncAttachementTableName("agents", "avatar_file_id"), "attachments_agents_avatar_file_id");
    // An empty key is not treated specially: the separator stays, and the name ends in an
    // underscore.
    EXPECT_EQ(vc::powerSyncAttachementTableName("device", ""), "attachments_device_");
}

TEST(VelSchemaStaticsTest, UserCoreSchemaRegistersItsMembersInOrder) {
    // The exact table count needs a static built with storage off, so the test stops here if the
    // flag has been left on.
    ASSERT_FALSE(velmodels::FeatureFlags::VEL_STORAGE_ENABLED.load());
    const auto schema = VelSchema::velUserCore();
    // Compares shared pointers, so this asks for the same object on each call, not for two equal
    // schemas.
    EXPECT_EQ(schema, VelSchema::velUserCore());
    EXPECT_EQ(schema->name(), "vel_user_core");
    EXPECT_EQ(typeNames(*schema),
              (std::vector<std::string>{"DeviceSession", "Device", "UserProfile", "Installation",
                                        "MediaSourceAttribution", "OrganizationUser", "Organization", "SharedProfile",
                                        "InvitedUser", "Strings", "AppAsset", "WhatIsNew", "App", "Language", "Theme",
                                        "Faq", "Email", "Url", "ErpModule", "Disclaimer", "SemanticColor",
                                        "ThemeColor", "Mode", "Platform", "Color", "File", "UserEngine"}));
    EXPECT_EQ(schema->tables().size(), 27u);
    // Without attachment tables, type and table indices match: Installation is the fourth type and
    // owns the fourth table.
    EXPECT_EQ(schema->tables()[3], VelUserCore::Installation::table());
    for (const auto* type : schema->registeredTypes()) {
        EXPECT_EQ(type->schema, "vel_user_core") << type->typeName;
    }
    int localOnly = 0;
    for (const auto& table : schema->tables()) {
        localOnly += table.localOnly ? 1 : 0;
    }
    // Exactly one user core table is kept local; the ERP core test below expects none.
    EXPECT_EQ(localOnly, 1);
    EXPECT_TRUE(schema->contains<VelUserCore::OrganizationUser>());
}

TEST(VelSchemaStaticsTest, ErpCoreSchemaRegistersItsMembersInOrder) {
    ASSERT_FALSE(velmodels::FeatureFlags::VEL_STORAGE_ENABLED.load());
    const auto schema = VelSchema::velErpCore();
    EXPECT_EQ(schema, VelSchema::velErpCore());
    EXPECT_EQ(schema->name(), "vel_erp_core");
    EXPECT_EQ(typeNames(*schema),
              (std::vector<std::string>{"ActionParameter", "Feature", "FeatureAction", "Message", "MessageParameter",
                                        "Parameter", "Project", "ProjectUser", "Thread", "Widget", "WidgetAction",
                                        "WidgetState", "WidgetStateTransition", "ModelProvider", "FeatureEngine"}));
    EXPECT_EQ(schema->tables().size(), 15u);
    for (const auto& table : schema->tables()) {
        EXPECT_FALSE(table.localOnly) << table.name;
    }
}

// Both schemas share one database file, so no two of their tables, attachment
// tables included, may have one name (SQLite ignores ASCII case).
TEST(VelSchemaStaticsTest, TableNamesAreUniqueAcrossSchemas) {
    // The statics are fetched before the flag is turned on. In the other order, a first use here
    // would build them with attachment tables and break the counts in other tests of the same
    // process.
    const std::vector<std::shared_ptr<VelSchema>> statics{VelSchema::velUserCore(), VelSchema::velErpCore()};
    const StorageFlag on(true);
    std::set<std::string> seen;
    for (const auto& model : statics) {
        // Registers the same types on a fresh schema while storage is on, which yields the
        // attachment tables the statics may lack. It must take the static's name, or registration
        // would stop the process.
        VelSchema schema(model->name());
        for (const auto* type : model->registeredTypes()) {
            schema.registerType(*type);
        }
        for (const auto& table : schema.tables()) {
            std::string folded = table.name;
            // Folds to lower case so that names differing only in case collide in the set as they
            // would in SQLite. The lambda takes unsigned char because tolower is undefined for
            // negative values.
            std::transform(folded.begin(), folded.end(), folded.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            EXPECT_TRUE(seen.insert(folded).second) << table.name;
        }
    }
    // User core gives 27 tables and 6 attachment tables, ERP core 15 and 2, so 50 distinct names
    // in all.
    EXPECT_EQ(seen.size(), 27u + 6u + 15u + 2u);
    EXPECT_TRUE(seen.count("installation") && seen.count("device") && seen.count("media_source_attribution"));
}

}  // namespace
