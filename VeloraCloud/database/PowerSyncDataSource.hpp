#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "Combine/Empty.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VeloraCloud/database/BackgroundTask.hpp"
#include "VeloraCloud/database/TableRowSetDeleter.hpp"
#include "VeloraCloud/database/TableRowSetObserver.hpp"
#include "VeloraCloud/database/TableRowSetReader.hpp"
#include "VeloraCloud/database/TableRowSetUpserter.hpp"
#include "VeloraCloud/database/VelSchemaList.hpp"
#include "VeloraCloud/database/WatchPublisherCache.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace vc {

// The first schema of `schemas` that is named like T's schema and registers T
// itself; null when none does.
template <vccommon::DatabaseStorable T>
std::shared_ptr<VelSchema> containingRegistered(const VelSchemaList& schemas) {
    for (const auto& schema : schemas) {
        if (schema && schema->name() == T::schema() && schema->template contains<T>()) {
            return schema;
        }
    }
    return nullptr;
}

// The local rows of record types: reads, shared watches, upserts and deletes
// on the user database, which it asks the `userDatabaseAccessing` slot for at
// every operation, so a replaced accessor takes effect at once. Writes run
// under the "VeloraCloud.UserDatabase.write" background task.
//
// Nothing checks that T's table is in the database: for a type whose schema
// the database was not opened with, reads and writes fail with the sync
// client's error and a watch logs the failure once and never delivers.
// Own it through a shared_ptr: its watches hold it weakly.
class PowerSyncDataSource : public std::enable_shared_from_this<PowerSyncDataSource> {
public:
    explicit PowerSyncDataSource(std::shared_ptr<WatchPublisherCache> watchCache = WatchPublisherCache::shared());

    template <vccommon::DatabaseStorable T>
    std::vector<T> read(const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) const {
        return TableRowSetReader<T>(database()).read(pagination);
    }

    // Each local row of T's table handed to `visit` as it is decoded; see
    // TableRowSetReader::forEach.
    template <vccommon::DatabaseStorable T, class Visit>
    void forEach(Visit&& visit) const {
        TableRowSetReader<T>(database()).forEach(std::forward<Visit>(visit));
    }

    // The record type's shared publisher of changed rows: it never sends the
    // rows as they are when a watch starts, only later changes (read first,
    // then watch). While the publisher has subscribers, or has never had one,
    // later calls return the same publisher.
    template <vccommon::DatabaseStorable T>
    combine::AnyPublisher<std::vector<T>> watch() {
        std::weak_ptr<PowerSyncDataSource> weak = weak_from_this();
        return watchCache_->publisher<T>([weak]() -> WatchUpstream<T> {
            auto self = weak.lock();
            if (!self) {
                return {combine::Empty<std::vector<T>>(), [] {}};
            }
            auto observer = std::make_shared<TableRowSetObserver<T>>(self->database());
            return {observer->values().share(), [observer] { observer->cancelWatch(); }};
        });
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const T& value) const {
        auto database = this->database();
        withBackgroundTask(BackgroundTaskKind::write, [&] { TableRowSetUpserter<T>(*database).upsert(value); });
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const std::vector<T>& values) const {
        auto database = this->database();
        withBackgroundTask(BackgroundTaskKind::write, [&] { TableRowSetUpserter<T>(*database).upsert(values); });
    }

    // Deleting an identifier that is not stored succeeds.
    template <vccommon::DatabaseStorable T>
    void localDelete(const std::string& id) const {
        auto database = this->database();
        withBackgroundTask(BackgroundTaskKind::write, [&] { TableRowSetDeleter<T>(*database).delete_(id); });
    }

private:
    std::shared_ptr<powersync::PowerSyncDatabase> database() const;

    std::shared_ptr<WatchPublisherCache> watchCache_;
};

}  // namespace vc
