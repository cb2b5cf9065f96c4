/*
 * Holds the database lookup shared by the header's templates; writes call it before their
 * background task begins, so a failed lookup starts none.
 */
#include "VeloraCloud/database/PowerSyncDataSource.hpp"

#include <utility>

#include "VeloraCloud/database/UserDatabaseAccessing.hpp"

namespace vc {

PowerSyncDataSource::PowerSyncDataSource(std::shared_ptr<WatchPublisherCache> watchCache)
    : watchCache_(std::move(watchCache)) {}

std::shared_ptr<powersync::PowerSyncDatabase> PowerSyncDataSource::database() const {
    return InjectedValues::userDatabaseAccessing().get()->userDatabase();
}

}  // namespace vc
