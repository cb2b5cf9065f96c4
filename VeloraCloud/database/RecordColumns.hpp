#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PowerSync/ParameterBinder.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/RowDates.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloudCommon/CamelCase.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// Many records' columns at once, as the row codec's column dictionary gives
// them one record at a time (the same names, values and fields left out),
// bound straight from the records without building a dictionary or a
// parameter list.
namespace vc::detail {

// One field of a record as a statement parameter, converted as columnValue
// converts it: dates as their row text, booleans as 0 or 1, decimals as reals.
struct ColumnWriter {
    bool (*holdsValue)(const void* record);
    // Binds the field, NULL when it holds none. `scratch` keeps a text made
    // for the parameter (a date's) until the run has ended.
    void (*bind)(const void* record, powersync::ParameterBinder& out, std::string& scratch);
};

inline bool holdsValue(const std::string&) { return true; }
template <class V>
bool holdsValue(const std::optional<V>& member) {
    return member.has_value();
}

inline void bindMember(const std::string& member, powersync::ParameterBinder& out, std::string&) {
    out.bindText(member);
}
inline void bindMember(const std::optional<std::string>& member, powersync::ParameterBinder& out, std::string&) {
    member ? out.bindText(*member) : out.bindNull();
}
inline void bindMember(const std::optional<foundation::Date>& member, powersync::ParameterBinder& out,
                       std::string& scratch) {
    if (!member) {
        out.bindNull();
        return;
    }
    scratch = formatRowDate(*member);
    out.bindText(scratch);
}
inline void bindMember(const std::optional<bool>& member, powersync::ParameterBinder& out, std::string&) {
    member ? out.bindInt64(*member ? 1 : 0) : out.bindNull();
}
inline void bindMember(const std::optional<std::int64_t>& member, powersync::ParameterBinder& out, std::string&) {
    member ? out.bindInt64(*member) : out.bindNull();
}
inline void bindMember(const std::optional<foundation::Decimal>& member, powersync::ParameterBinder& out,
                       std::string&) {
    member ? out.bindDouble(member->toDouble()) : out.bindNull();
}

template <class T, std::size_t I>
bool fieldHoldsValue(const void* record) {
    constexpr const auto& field = std::get<I>(vccommon::detail::RecordFields<T>::list);
    if constexpr (vccommon::detail::isAlwaysEmpty<decltype(field)>()) {
        return false;
    } else {
        return holdsValue(static_cast<const T*>(record)->*field.member);
    }
}

template <class T, std::size_t I>
void bindField(const void* record, powersync::ParameterBinder& out, std::string& scratch) {
    constexpr const auto& field = std::get<I>(vccommon::detail::RecordFields<T>::list);
    if constexpr (vccommon::detail::isAlwaysEmpty<decltype(field)>()) {
        out.bindNull();
    } else {
        bindMember(static_cast<const T*>(record)->*field.member, out, scratch);
    }
}

template <class T, std::size_t... I>
constexpr std::array<ColumnWriter, sizeof...(I)> makeColumnWriters(std::index_sequence<I...>) {
    return {ColumnWriter{&fieldHoldsValue<T, I>, &bindField<T, I>}...};
}

// T's writers, in the order of its field descriptors.
template <class T>
inline constexpr auto columnWritersOf =
    makeColumnWriters<T>(std::make_index_sequence<vccommon::detail::RecordFields<T>::count>{});

struct RecordColumn {
    const vccommon::FieldDescriptor* field;
    std::string name;
    ColumnWriter writer;
};

// T's stored fields under their column names, in ascending order of the
// names. Built once per type.
template <vccommon::DatabaseStorable T>
const std::vector<RecordColumn>& recordColumns() {
    static const std::vector<RecordColumn>& columns = *new std::vector<RecordColumn>([] {
        std::vector<RecordColumn> sorted;
        const auto descriptors = vccommon::fieldDescriptors<T>();
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            const vccommon::FieldDescriptor& field = descriptors[i];
            if (field.isStored()) {
                sorted.push_back({&field,
                                  vccommon::camelCaseToSnakeCase(field.column).value_or(std::string(field.column)),
                                  columnWritersOf<T>[i]});
            }
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const RecordColumn& a, const RecordColumn& b) { return a.name < b.name; });
        return sorted;
    }());
    return columns;
}

// The columns that any of `values` fills, in ascending order of their names.
template <vccommon::DatabaseStorable T>
std::vector<const RecordColumn*> filledColumns(const std::vector<T>& values) {
    const auto& all = recordColumns<T>();
    std::vector<bool> used(all.size(), false);
    std::size_t usedCount = 0;
    for (const T& value : values) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!used[i] && all[i].writer.holdsValue(&value)) {
                used[i] = true;
                ++usedCount;
            }
        }
        if (usedCount == all.size()) {
            break;
        }
    }
    std::vector<const RecordColumn*> columns;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (used[i]) {
            columns.push_back(&all[i]);
        }
    }
    return columns;
}

}  // namespace vc::detail
