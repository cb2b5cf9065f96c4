#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/database/PowerSyncDataSource.hpp"
#include "VeloraCloud/database/SupabaseDataSource.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// The one entry point for reading, watching, upserting and deleting rows of
// record types. Watching, local reads, upserts and deletes go to the local
// user database; remote reads to the backend's REST interface. The data
// sources behind it look up the user database accessor and the backend
// client in their slots at every use, so replacing either takes effect
// without touching the facade. Local operations work before setup; a remote
// read then fails with InternalError noClient. Failures pass through
// unchanged. Thread-safe.
class VelDatabase {
public:
    static VelDatabase& shared();

    VelDatabase(const VelDatabase&) = delete;
    VelDatabase& operator=(const VelDatabase&) = delete;

    // Every row of T's table, or one page of it, from the local database or,
    // in the remote mode, from the backend.
    template <vccommon::DatabaseStorable T>
    std::vector<T> read(velmodels::ReadMode mode,
                        const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) const {
        if (mode == velmodels::ReadMode::remote) {
            return remoteDataSourceReading_->read<T>(pagination);
        }
        return localDataSourceReading_->read<T>(pagination);
    }

    // T's shared publisher of changed local rows; see PowerSyncDataSource::watch.
    template <vccommon::DatabaseStorable T>
    combine::AnyPublisher<std::vector<T>> watch() const {
        return databaseWatching_->watch<T>();
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const T& value) const {
        localDatabaseUpserting_->localUpsert(value);
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const std::vector<T>& values) const {
        localDatabaseUpserting_->localUpsert(values);
    }

    template <vccommon::DatabaseStorable T>
    void localDelete(const std::string& id) const {
        localDatabaseDeleting_->localDelete<T>(id);
    }

private:
    VelDatabase(const std::shared_ptr<PowerSyncDataSource>& local, std::shared_ptr<SupabaseDataSource> remote);

    // The four local roles share one data source.
    const std::shared_ptr<PowerSyncDataSource> databaseWatching_;
    const std::shared_ptr<PowerSyncDataSource> localDataSourceReading_;
    const std::shared_ptr<SupabaseDataSource> remoteDataSourceReading_;
    const std::shared_ptr<PowerSyncDataSource> localDatabaseUpserting_;
    const std::shared_ptr<PowerSyncDataSource> localDatabaseDeleting_;
};

}  // namespace vc
