#pragma once

#include <string>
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

    // Nothing runs for an empty list.
    void delete_(const std::vector<std::string>& ids) const {
        for (const auto& statement : detail::deleteStatements(T::tableName(), ids)) {
            queries_.execute(statement.sql, statement.parameters);
        }
    }

private:
    powersync::ConnectionContext& queries_;
};

}  // namespace vc
