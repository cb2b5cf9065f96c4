/*
 * Gives each test a fresh PowerSync database and puts it into the injection slot from which the
 * code under test takes its user database. The constructor fills the logger slot first, then opens
 * the database and fills the database slot. The destructor resets both slots before the members
 * are destroyed.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "support/FixedUserDatabase.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace vctest {

// A database file in a temp folder with the installation and membership
// tables, a short watch throttle, served through the `userDatabaseAccessing`
// slot; a module logger whose errors go nowhere.
class LocalDatabaseFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kThrottle{5};

    LocalDatabaseFixture() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        powersync::DatabaseOptions options;
        options.watchThrottle = kThrottle;
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{VelUserCore::Installation::table(), VelUserCore::OrganizationUser::table()}},
            (dir_ / "local.sqlite").string(), nullptr, std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedUserDatabase>(database_));
    }
    ~LocalDatabaseFixture() override {
        InjectedValues::userDatabaseAccessing().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    // Fills in only the id, the role name and the active flag; the user id and the update date
    // stay empty.
    static VelUserCore::OrganizationUser member(std::string id, std::optional<std::string> role,
                                                std::optional<bool> active = std::nullopt) {
        return VelUserCore::OrganizationUser(std::move(id), std::nullopt, std::move(role), active, std::nullopt);
    }

    // Declared before database_, so the folder exists when the path is built and is destroyed only
    // after the fixture has let go of the database.
    TempDir dir_;
    LogCapture logs_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

}  // namespace vctest
