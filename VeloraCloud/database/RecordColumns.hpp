#pragma once

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloudCommon/CamelCase.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// Many records' columns at once, as the row codec's column dictionary gives
// them one record at a time (the same names, values and fields left out),
// without building a dictionary per record.
namespace vc::detail {

struct RecordColumn {
    const vccommon::FieldDescriptor* field;
    std::string name;
};

// T's stored fields under their column names, in ascending order of the
// names. Built once per type.
template <vccommon::DatabaseStorable T>
const std::vector<RecordColumn>& recordColumns() {
    static const std::vector<RecordColumn>& columns = *new std::vector<RecordColumn>([] {
        std::vector<RecordColumn> sorted;
        for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<T>()) {
            if (field.isStored()) {
                sorted.push_back(
                    {&field, vccommon::camelCaseToSnakeCase(field.column).value_or(std::string(field.column))});
            }
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const RecordColumn& a, const RecordColumn& b) { return a.name < b.name; });
        return sorted;
    }());
    return columns;
}

// The columns that any of `values` fills, and every record's value for each
// (NULL where the record has none).
template <vccommon::DatabaseStorable T>
BulkRows bulkRows(const std::vector<T>& values) {
    const auto& all = recordColumns<T>();
    std::vector<powersync::SqlValue> matrix;
    matrix.reserve(values.size() * all.size());
    std::vector<bool> used(all.size(), false);
    for (const T& value : values) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            vccommon::FieldValue field = all[i].field->get(&value);
            if (std::holds_alternative<std::monostate>(field)) {
                matrix.emplace_back();
                continue;
            }
            used[i] = true;
            if (auto* text = std::get_if<std::string>(&field)) {
                matrix.emplace_back(std::move(*text));
            } else {
                matrix.push_back(columnValue(field));
            }
        }
    }
    BulkRows rows;
    rows.recordCount = values.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (used[i]) {
            rows.columns.push_back(all[i].name);
        }
    }
    if (rows.columns.size() == all.size()) {
        rows.values = std::move(matrix);
        return rows;
    }
    rows.values.reserve(values.size() * rows.columns.size());
    for (std::size_t record = 0; record < values.size(); ++record) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (used[i]) {
                rows.values.push_back(std::move(matrix[record * all.size() + i]));
            }
        }
    }
    return rows;
}

}  // namespace vc::detail
