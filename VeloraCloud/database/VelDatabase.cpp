/*
 * Builds the process-wide facade and wires its four local roles to one data source and remote
 * reads to another.
 */
#include "VeloraCloud/database/VelDatabase.hpp"

#include <utility>

namespace vc {

VelDatabase& VelDatabase::shared() {
    // Never deleted, so references stay valid through static destruction.
    static VelDatabase* const database =
        new VelDatabase(std::make_shared<PowerSyncDataSource>(), std::make_shared<SupabaseDataSource>());
    return *database;
}

VelDatabase::VelDatabase(const std::shared_ptr<PowerSyncDataSource>& local, std::shared_ptr<SupabaseDataSource> remote)
    : databaseWatching_(local),
      localDataSourceReading_(local),
      remoteDataSourceReading_(std::move(remote)),
      localDatabaseUpserting_(local),
      localDatabaseDeleting_(local) {}

}  // namespace vc
