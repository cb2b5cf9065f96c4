#pragma once

#include <vector>

#include "PowerSync/ConnectionContext.hpp"
#include "VeloraCloud/database/RecordColumns.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// Inserts records into T's table, writing only the fields that hold a value.
// Works on a connection that must outlive it.
template <vccommon::DatabaseStorable T>
class TableRowSetInserter {
public:
    explicit TableRowSetInserter(powersync::ConnectionContext& queries) : queries_(queries) {}

    void insert(const T& value) const {
        const auto statement = detail::insertStatement(T::tableName(), toColumnDictionary(value));
        queries_.execute(statement.sql, statement.parameters);
    }

    // One multi-row insert (more when the parameter limit needs it), NULL in
    // the columns that only other records of the list fill. Every record is
    // converted before anything runs; nothing runs for an empty list. The
    // statements are not wrapped in a transaction here.
    void insert(const std::vector<T>& values) const {
        for (const auto& statement : detail::bulkInsertStatements(T::tableName(), detail::bulkRows(values))) {
            queries_.execute(statement.sql, statement.parameters);
        }
    }

private:
    powersync::ConnectionContext& queries_;
};

}  // namespace vc
