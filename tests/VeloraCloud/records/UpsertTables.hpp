/*
 * Gives record tests a real PowerSync database in a temp folder. The slot it fills is reset on
 * destruction, so two overlapping instances would disturb each other.
 */
#pragma once

#include <memory>

#include "../database/LocalDatabaseFixture.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"
#include "support/TempDir.hpp"

namespace vctest {

// A local database file with the installation, attribution and device
// tables, served through the `userDatabaseAccessing` slot while it lives.
class UpsertTables {
public:
    UpsertTables() {
        database = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{VelUserCore::Installation::table(), VelUserCore::MediaSourceAttribution::table(),
                               VelUserCore::Device::table()}},
            (dir / "local.sqlite").string());
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedUserDatabase>(database));
    }
    ~UpsertTables() { InjectedValues::userDatabaseAccessing().resetForTesting(); }
    // A copy's destructor would reset the slot while the original still needs it.
    UpsertTables(const UpsertTables&) = delete;
    UpsertTables& operator=(const UpsertTables&) = delete;

    // Declared before `database`, so it is destroyed after this object has released its hold on
    // the file.
    TempDir dir;
    std::shared_ptr<powersync::PowerSyncDatabase> database;
};

}  // namespace vctest
