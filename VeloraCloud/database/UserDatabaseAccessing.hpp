#pragma once

#include <memory>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VelInjected/Slot.hpp"

namespace vc {

// Where every reader and writer of local rows gets the user database.
class UserDatabaseAccessing {
public:
    virtual ~UserDatabaseAccessing() = default;

    // The user database, opened on first use and initialised once. An
    // initialisation failure is logged, not thrown: the database is returned
    // anyway and the next call initialises again.
    virtual std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() = 0;

    // Disconnects the user database from the sync service and, with
    // `clearLocal`, clears its local data too. Does nothing when the database
    // has not been opened in this process. The sync client's errors pass through.
    virtual void clear(bool clearLocal) = 0;
};

}  // namespace vc

namespace InjectedValues {

// Its default is one UserDatabaseAccessor, built on the slot's first use
// (which also removes the database files earlier releases left behind).
velinjected::Slot<std::shared_ptr<vc::UserDatabaseAccessing>>& userDatabaseAccessing();

}  // namespace InjectedValues
