#pragma once

#include <cstddef>
#include <string>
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

    // One multi-row insert, NULL in the columns that only other records of
    // the list fill; a long list runs as several such inserts of whole
    // records in list order, the parameters bound straight from the records.
    // Nothing runs for an empty list, and nothing when the records' columns
    // lack "id". The statements are not wrapped in a transaction here.
    void insert(const std::vector<T>& values) const {
        if (values.empty()) {
            return;
        }
        const auto columns = detail::filledColumns(values);
        std::vector<std::string> names;
        names.reserve(columns.size());
        for (const detail::RecordColumn* column : columns) {
            names.push_back(column->name);
        }
        const detail::BulkSplit split = detail::bulkSplit(values.size(), columns.size());
        const std::string fullText = detail::bulkInsertText(T::tableName(), names, split.perStatement);
        const std::string restText =
            split.rest == 0 ? std::string() : detail::bulkInsertText(T::tableName(), names, split.rest);
        // One text per parameter at most, kept until its statement has run.
        std::vector<std::string> scratch(split.perStatement * columns.size());
        auto recordsFrom = [&](std::size_t first, std::size_t count) {
            return [&, first, count](std::size_t run, powersync::ParameterBinder& out) {
                const T* record = values.data() + first + run * count;
                std::string* texts = scratch.data();
                for (std::size_t i = 0; i < count; ++i, ++record) {
                    for (const detail::RecordColumn* column : columns) {
                        column->writer.bind(record, out, *texts++);
                    }
                }
            };
        };
        queries_.executeRuns(fullText, split.fullRuns, recordsFrom(0, split.perStatement));
        if (split.rest != 0) {
            queries_.executeRuns(restText, 1, recordsFrom(split.fullRuns * split.perStatement, split.rest));
        }
    }

private:
    powersync::ConnectionContext& queries_;
};

}  // namespace vc
