#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "PowerSync/SqlCursor.hpp"
#include "PowerSync/SqlValue.hpp"
#include "VeloraCloud/database/RowDates.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// The local row format: how a result row of the user database becomes a
// record, and a record the column values the row sets bind.
//
// Reading pairs each result column with the first of the record's fields
// whose name equals the column's when case and underscores are ignored
// ("UserID", "user_id" and "user__id" all fill `userId`); other columns are
// ignored. A NULL, or a value the field's kind cannot read, leaves the field
// empty. When several columns fill one field, the column named exactly like
// the field's column key wins, then the first in result order that holds a
// value. Dates are read with parseRowDate; a date text in no known form fails
// the row with "Invalid date format: " and the text, one outside years 1-9999
// with "Date outside years 1-9999: " and the text.
//
// A record type is read only once it has shown that it decodes from the
// template object {"id":"fakeId"}, which every field but `id` being optional
// guarantees. That check runs once per type and process, under a lock, and
// only its success is remembered: a type that fails it fails every read.
namespace vc {

// A record's columns: every field that holds a value, under its column name,
// dates as formatRowDate text, booleans and integers as integers, decimals as
// reals. Fields without a value are left out, so an update never sets NULL.
using ColumnDictionary = std::map<std::string, powersync::SqlValue>;

namespace detail {

// Reads one column of the cursor's current row straight into one field of a
// record, as the field's kind reads it; false when that gives the field no
// value (NULL, or a value of another kind). Throws RecordDecodingError as the
// row codec does (a bad date text, a decimal that is not finite).
using ColumnReader = bool (*)(const powersync::SqlCursor& cursor, int column, void* record,
                              std::string_view typeName);

struct RowField {
    const vccommon::FieldDescriptor* descriptor;
    std::string foldedName;  // lower case, without underscores
    std::size_t index;       // the descriptor's place among the type's fields
};
using RowFieldList = std::vector<RowField>;

// The fields of the type that `fields` belongs to, worked out on its first
// successful use; `decodeTemplate` throws when the type cannot decode the
// template object, and then nothing is kept.
const RowFieldList& rowFieldList(std::span<const vccommon::FieldDescriptor> fields, void (*decodeTemplate)());

// Which columns of one statement's result fill which field.
class RowPlan {
public:
    // Works the column-to-field map out again unless it was made for a
    // result with exactly these columns. The columns are compared once per
    // run of a statement: every row of one run has the same. `readers`, when
    // given, holds a reader for each of the type's fields in descriptor
    // order, used instead of the descriptors' set.
    void prepareFor(const powersync::SqlCursor& cursor, const RowFieldList& fields,
                    const ColumnReader* readers = nullptr);
    // Fills `record` (a record of the type of the plan's field list) from the
    // cursor's current row. Throws RecordDecodingError for a bad date text or
    // a row without `id`.
    void fill(const powersync::SqlCursor& cursor, void* record, std::string_view typeName) const;

private:
    struct FieldRead {
        const vccommon::FieldDescriptor* descriptor;
        ColumnReader read;
        std::vector<int> columns;  // in the order they are tried
    };

    bool madeFor(const powersync::SqlCursor& cursor) const;

    const RowFieldList* fields_ = nullptr;
    const ColumnReader* readers_ = nullptr;
    std::uint64_t checkedCursor_ = 0;  // serial of the cursor the plan was last checked against
    std::vector<std::string> columnNames_;
    std::vector<FieldRead> reads_;
};

powersync::SqlValue columnValue(const vccommon::FieldValue& value);

// The typed reads behind ColumnReader, one per kind of member.
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::string& member);
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<std::string>& member);
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<bool>& member);
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<std::int64_t>& member);
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<foundation::Decimal>& member,
                    std::string_view typeName, std::string_view field);
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<foundation::Date>& member,
                    std::string_view typeName, std::string_view field);

template <class R, std::size_t I>
bool readField(const powersync::SqlCursor& cursor, int column, void* record, std::string_view typeName) {
    constexpr const auto& field = std::get<I>(vccommon::detail::RecordFields<R>::list);
    if constexpr (vccommon::detail::isAlwaysEmpty<decltype(field)>()) {
        return false;
    } else {
        auto& member = static_cast<R*>(record)->*field.member;
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, std::optional<foundation::Decimal>> ||
                      std::is_same_v<Member, std::optional<foundation::Date>>) {
            return readColumnInto(cursor, column, member, typeName, field.column);
        } else {
            return readColumnInto(cursor, column, member);
        }
    }
}

// R's readers, in the order of its field descriptors.
template <class R, std::size_t... I>
constexpr std::array<ColumnReader, sizeof...(I)> makeColumnReaders(std::index_sequence<I...>) {
    return {&readField<R, I>...};
}
template <class R>
inline constexpr auto columnReadersOf =
    makeColumnReaders<R>(std::make_index_sequence<vccommon::detail::RecordFields<R>::count>{});

template <class R>
void decodeTemplate() {
    static const nlohmann::json& templateObject = *new nlohmann::json{{"id", "fakeId"}};
    (void)vccommon::decodeJSON<R>(templateObject);
}

}  // namespace detail

// The row mapper of one statement: pass one to getAll, getOptional or a
// watch. It works out its column-to-field map on the first row and keeps it
// for every later row with the same columns, re-runs of a watch included.
// Not for use by two queries at the same time.
template <vccommon::DatabaseStorable R>
class RowDecoder {
public:
    R operator()(const powersync::SqlCursor& cursor) {
        if (fields_ == nullptr) {
            fields_ = &detail::rowFieldList(vccommon::fieldDescriptors<R>(), &detail::decodeTemplate<R>);
        }
        plan_.prepareFor(cursor, *fields_, detail::columnReadersOf<R>.data());
        R record;
        plan_.fill(cursor, &record, R::typeName);
        return record;
    }

private:
    const detail::RowFieldList* fields_ = nullptr;
    detail::RowPlan plan_;
};

// A record from the cursor's current row. For many rows of one statement a
// RowDecoder saves working the column map out for each.
template <vccommon::DatabaseStorable R>
R from(const powersync::SqlCursor& cursor) {
    return RowDecoder<R>{}(cursor);
}

template <vccommon::DatabaseStorable R>
ColumnDictionary toColumnDictionary(const R& record) {
    ColumnDictionary columns;
    for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<R>()) {
        const vccommon::FieldValue value = field.get(&record);
        if (std::holds_alternative<std::monostate>(value)) {
            continue;
        }
        std::string name = vccommon::camelCaseToSnakeCase(field.column).value_or(std::string(field.column));
        columns.insert_or_assign(std::move(name), detail::columnValue(value));
    }
    return columns;
}

}  // namespace vc
