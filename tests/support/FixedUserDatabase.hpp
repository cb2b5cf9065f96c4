#pragma once

#include <memory>
#include <utility>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"

namespace vctest {

// Hands out one given database, as the user database accessor would.
class FixedUserDatabase final : public vc::UserDatabaseAccessing {
public:
    explicit FixedUserDatabase(std::shared_ptr<powersync::PowerSyncDatabase> database)
        : database_(std::move(database)) {}
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { return database_; }
    void clear(bool) override {}

private:
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

}  // namespace vctest
