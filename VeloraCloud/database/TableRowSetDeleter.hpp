#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "PowerSync/ConnectionContext.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// Deletes rows of T's table by identifier (`delete_`: `delete` is reserved). Works on a connection that must
// outlive it: the database, or the context of a transaction.
template <vccommon::DatabaseStorable T>
class TableRowSetDeleter {
public:
    explicit TableRowSetDeleter(powersync::ConnectionContext& queries) : queries_(queries) {}

    // Deleting an identifier that is not stored succeeds.
    void delete_(const std::string& id) const {
        const auto statement = detail::deleteStatement(T::tableName(), id);
        queries_.execute(statement.sql, statement.parameters);
    }

    // Nothing runs for an empty list. A long list runs as several deletes,
    // in list order.
    void delete_(const std::vector<std::string>& ids) const {
        deleteEach(ids.size(), [&](std::size_t i) -> std::string_view { return ids[i]; });
    }

    // delete_ of the records' identifiers, without copying them.
    void deleteIdsOf(const std::vector<T>& records) const {
        deleteEach(records.size(), [&](std::size_t i) -> std::string_view { return records[i].id; });
    }

private:
    template <class IdAt>
    void deleteEach(std::size_t count, const IdAt& idAt) const {
        if (count == 0) {
            return;
        }
        const detail::BulkSplit split = detail::bulkSplit(count, 1);
        auto idsFrom = [&](std::size_t first, std::size_t perRun) {
            return [&idAt, first, perRun](std::size_t run, powersync::ParameterBinder& out) {
                for (std::size_t i = first + run * perRun, end = i + perRun; i < end; ++i) {
                    out.bindText(idAt(i));
                }
            };
        };
        queries_.executeRuns(detail::manyDeleteText(T::tableName(), split.perStatement), split.fullRuns,
                             idsFrom(0, split.perStatement));
        if (split.rest != 0) {
            queries_.executeRuns(detail::manyDeleteText(T::tableName(), split.rest), 1,
                                 idsFrom(split.fullRuns * split.perStatement, split.rest));
        }
    }

    powersync::ConnectionContext& queries_;
};

}  // namespace vc
