#pragma once

#include "PowerSync/ConnectionContext.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// Updates the row of a record in T's table, setting only the fields that hold
// a value: an update never sets a column to NULL. Works on a connection that
// must outlive it.
template <vccommon::DatabaseStorable T>
class TableRowSetUpdater {
public:
    explicit TableRowSetUpdater(powersync::ConnectionContext& queries) : queries_(queries) {}

    // A record with nothing but its identifier runs a statement that changes nothing.
    void update(const T& value) const {
        const auto statement = detail::updateStatement(T::tableName(), toColumnDictionary(value));
        queries_.execute(statement.sql, statement.parameters);
    }

private:
    powersync::ConnectionContext& queries_;
};

}  // namespace vc
