#pragma once

#include <exception>
#include <string>
#include <vector>

#include "PowerSync/Queries.hpp"
#include "PowerSync/SqlCursor.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloud/database/TableRowSetDeleter.hpp"
#include "VeloraCloud/database/TableRowSetInserter.hpp"
#include "VeloraCloud/database/TableRowSetUpdater.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// Whether an error reports a constraint failure: its description holds, with
// exact case, "UNIQUE constraint", "constraint failed", "code 1555" or
// "code 2067" (SQLite's primary-key and unique-constraint codes).
bool isConstraintFailure(const std::exception& error);

// Writes records of T whether or not their rows exist yet. Each upsert is one
// write transaction of its own, so it either writes everything or nothing.
template <vccommon::DatabaseStorable T>
class TableRowSetUpserter {
public:
    // `queries` must outlive the upserter.
    explicit TableRowSetUpserter(powersync::Queries& queries) : queries_(queries) {}

    // Updates the row with the record's identifier in the columns the record
    // fills, keeping the others; inserts the record when there is no such
    // row. An insert refused by a constraint is retried as an update.
    void upsert(const T& value) const {
        queries_.writeTransaction([&](powersync::ConnectionContext& transaction) {
            const TableRowSetUpdater<T> updater(transaction);
            const auto lookup = detail::idLookupStatement(T::tableName(), value.id);
            const bool stored =
                transaction.getOptional(lookup.sql, lookup.parameters, [](const powersync::SqlCursor&) {
                    return true;
                }).has_value();
            if (stored) {
                updater.update(value);
                return;
            }
            try {
                TableRowSetInserter<T>(transaction).insert(value);
            } catch (const std::exception& error) {
                if (!isConstraintFailure(error)) {
                    throw;
                }
                updater.update(value);
            }
        });
    }

    // Replaces the listed rows whole: deletes every listed identifier, then
    // inserts the records, so a column that no longer has a value is NULL
    // afterwards. Rows not listed are untouched. Nothing runs for an empty
    // list; a failure (a duplicate identifier in the list, say) leaves the
    // table as it was.
    void upsert(const std::vector<T>& values) const {
        if (values.empty()) {
            return;
        }
        queries_.writeTransaction([&](powersync::ConnectionContext& transaction) {
            TableRowSetDeleter<T>(transaction).deleteIdsOf(values);
            TableRowSetInserter<T>(transaction).insert(values);
        });
    }

private:
    powersync::Queries& queries_;
};

}  // namespace vc
