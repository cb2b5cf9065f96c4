#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "Foundation/Date.hpp"
#include "Foundation/Decimal.hpp"
#include "PowerSync/Column.hpp"

namespace vccommon {

// What a stored field of a record holds. Every field but `id` is optional.
enum class FieldKind {
    text,             // required text: the record's `id`
    optionalText,
    optionalDate,
    optionalBool,
    optionalInteger,  // the platform's word-size integer (64 bits here)
    optionalInt64,    // an integer declared with a fixed 64-bit width
    optionalDecimal,
    // An update date the record type never carries: its column exists in the
    // table, but nothing decodes, encodes or sets it and it always holds none.
    alwaysEmptyDate,
};

// The column kind each field kind is stored as: integers and booleans as
// integer, decimals as real, texts and dates as text.
constexpr powersync::ColumnType columnTypeOf(FieldKind kind) {
    switch (kind) {
        case FieldKind::optionalBool:
        case FieldKind::optionalInteger:
        case FieldKind::optionalInt64:
            return powersync::ColumnType::integer;
        case FieldKind::optionalDecimal:
            return powersync::ColumnType::real;
        default:
            return powersync::ColumnType::text;
    }
}

// One field's value outside its record: none, or the value as the field kind
// holds it. `double` is accepted when setting a decimal (what a real column
// gives back) and never produced by a read.
using FieldValue =
    std::variant<std::monostate, std::int64_t, double, std::string, foundation::Decimal, foundation::Date, bool>;

// A stored field: its column key, its field name and where it lives in R.
template <class R, class Member>
struct Field {
    using Record = R;
    using Value = Member;

    std::string_view column;
    std::string_view name;
    Member R::*member;
    FieldKind kind;
};

// The declaration of a field that has a column but no member (see
// FieldKind::alwaysEmptyDate).
struct AlwaysEmptyField {
    std::string_view column;
    std::string_view name;
    FieldKind kind = FieldKind::alwaysEmptyDate;
};

namespace detail {

template <class Member>
constexpr FieldKind kindOfMember() {
    if constexpr (std::is_same_v<Member, std::string>) {
        return FieldKind::text;
    } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
        return FieldKind::optionalText;
    } else if constexpr (std::is_same_v<Member, std::optional<foundation::Date>>) {
        return FieldKind::optionalDate;
    } else if constexpr (std::is_same_v<Member, std::optional<bool>>) {
        return FieldKind::optionalBool;
    } else if constexpr (std::is_same_v<Member, std::optional<std::int64_t>>) {
        return FieldKind::optionalInteger;
    } else if constexpr (std::is_same_v<Member, std::optional<foundation::Decimal>>) {
        return FieldKind::optionalDecimal;
    } else {
        static_assert(!sizeof(Member), "a record field is std::string (id) or an optional text, date, bool, "
                                       "std::int64_t or foundation::Decimal");
    }
}

}  // namespace detail

// A field whose kind follows from its member's type; an optional std::int64_t
// is a platform integer.
template <class R, class Member>
constexpr Field<R, Member> field(std::string_view column, std::string_view name, Member R::*member) {
    return {column, name, member, detail::kindOfMember<Member>()};
}

// A field declared as a fixed-width 64-bit integer. It is read and written
// exactly like a platform integer; only its declared kind differs.
template <class R>
constexpr Field<R, std::optional<std::int64_t>> int64Field(std::string_view column, std::string_view name,
                                                             std::optional<std::int64_t> R::*member) {
    return {column, name, member, FieldKind::optionalInt64};
}

// An update date that the record type never carries (FieldKind::alwaysEmptyDate).
constexpr AlwaysEmptyField alwaysEmptyDate(std::string_view column, std::string_view name) {
    return {column, name};
}

}  // namespace vccommon
