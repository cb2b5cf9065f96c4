#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PowerSync/AttachmentTable.hpp"
#include "VelModels/FeatureFlags.hpp"
#include "VeloraCloud/database/VelSchema.hpp"

namespace {

using vc::VelSchema;

// Expected table list: each type's table, then one attachment table per file key.
std::vector<std::string> expectedTableNames(const VelSchema& schema) {
    std::vector<std::string> names;
    for (const auto* type : schema.registeredTypes()) {
        names.push_back(type->tableName);
        for (const auto& key : type->fileKeyStrings.value_or(std::vector<std::string>{})) {
            names.push_back(vc::powerSyncAttachementTableName(type->tableName, key));
        }
    }
    return names;
}

std::vector<std::string> tableNames(const VelSchema& schema) {
    std::vector<std::string> names;
    for (const auto& table : schema.tables()) {
        names.push_back(table.name);
    }
    return names;
}

// The statics are built once per process: this runs in its own test program
// so that the flag is set before anything reads them.
TEST(VelSchemaStorageTest, StaticsBuiltWithStorageEnabledHoldAttachmentTables) {
    velmodels::FeatureFlags::VEL_STORAGE_ENABLED = true;
    const auto userCore = VelSchema::velUserCore();
    const auto erpCore = VelSchema::velErpCore();
    velmodels::FeatureFlags::VEL_STORAGE_ENABLED = false;

    EXPECT_EQ(tableNames(*userCore), expectedTableNames(*userCore));
    EXPECT_EQ(tableNames(*erpCore), expectedTableNames(*erpCore));
    EXPECT_EQ(userCore->tables().size(), 27u + 6u);
    EXPECT_EQ(erpCore->tables().size(), 15u + 2u);
    EXPECT_EQ(userCore->tables()[1].name, "device");
    EXPECT_EQ(userCore->tables()[2], powersync::AttachmentTable("attachments_device_image_file_id"));
    EXPECT_EQ(VelSchema::velUserCore()->tables().size(), 33u) << "a later flag change alters nothing";
}

}  // namespace
