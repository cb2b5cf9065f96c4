#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "PowerSync/Column.hpp"
#include "VeloraCloudCommon/RecordField.hpp"

namespace vccommon {

// One stored field of a record type, usable without knowing the type: what a
// row codec, the debug browser or a coder walks. `get` and `set` take the
// address of a record of the type whose field list this descriptor belongs to.
struct FieldDescriptor {
    std::string_view column;
    std::string_view name;
    FieldKind kind;
    powersync::ColumnType columnType;
    // The field's value; none for an empty optional.
    FieldValue (*get)(const void* record);
    // Stores `value` into the field. None empties an optional field; otherwise
    // the value must be of the field's kind, with the conversions a database
    // column needs: an integer for a boolean (zero is false), a double or an
    // integer for a decimal. Throws RecordDecodingError (typeMismatch, or
    // valueNotFound for none into `id`) and leaves the field as it was. A
    // field of kind alwaysEmptyDate ignores every value.
    void (*set)(void* record, const FieldValue& value);

    // False only for FieldKind::alwaysEmptyDate, which is never read or written.
    bool isStored() const { return kind != FieldKind::alwaysEmptyDate; }
};

namespace detail {

// Conversions between a member and a FieldValue, one overload per member
// type. `recordType` and `column` name the field in errors.
FieldValue toFieldValue(const std::string& value);
FieldValue toFieldValue(const std::optional<std::string>& value);
FieldValue toFieldValue(const std::optional<foundation::Date>& value);
FieldValue toFieldValue(const std::optional<bool>& value);
FieldValue toFieldValue(const std::optional<std::int64_t>& value);
FieldValue toFieldValue(const std::optional<foundation::Decimal>& value);

void assignFieldValue(std::string& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column);
void assignFieldValue(std::optional<std::string>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column);
void assignFieldValue(std::optional<foundation::Date>& member, const FieldValue& value,
                      std::string_view recordType, std::string_view column);
void assignFieldValue(std::optional<bool>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column);
void assignFieldValue(std::optional<std::int64_t>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column);
void assignFieldValue(std::optional<foundation::Decimal>& member, const FieldValue& value,
                      std::string_view recordType, std::string_view column);

constexpr bool isSnakeCaseKey(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Case and underscores ignored: how a row's column is paired with a field.
constexpr bool sameKeyIgnoringCaseAndUnderscores(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        while (i < a.size() && a[i] == '_') ++i;
        while (j < b.size() && b[j] == '_') ++j;
        if (i == a.size() || j == b.size()) {
            return i == a.size() && j == b.size();
        }
        if (fold(a[i]) != fold(b[j])) {
            return false;
        }
        ++i;
        ++j;
    }
}

template <class F>
constexpr bool isAlwaysEmpty() {
    return std::is_same_v<std::remove_cvref_t<F>, AlwaysEmptyField>;
}

// Whether a record type's field list keeps the record contract: `id` first
// and the only required text, every column key in lower snake case, unique,
// and equal to its field name with case and underscores ignored.
template <class Tuple>
constexpr bool isValidFieldList(const Tuple& fields) {
    constexpr std::size_t count = std::tuple_size_v<Tuple>;
    if constexpr (count == 0) {
        return false;
    } else {
        std::array<std::string_view, count> columns{};
        std::array<std::string_view, count> names{};
        std::array<FieldKind, count> kinds{};
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
                ((columns[index] = field.column, names[index] = field.name, kinds[index] = field.kind, ++index), ...);
            },
            fields);
        if (columns[0] != "id" || names[0] != "id" || kinds[0] != FieldKind::text) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && kinds[i] == FieldKind::text) {
                return false;
            }
            if (!isSnakeCaseKey(columns[i]) || !sameKeyIgnoringCaseAndUnderscores(columns[i], names[i])) {
                return false;
            }
            for (std::size_t j = i + 1; j < count; ++j) {
                if (columns[i] == columns[j]) {
                    return false;
                }
            }
        }
        return true;
    }
}

// The checked field list of R, evaluated once at compile time.
template <class R>
struct RecordFields {
    static constexpr auto list = R::fields();
    static constexpr std::size_t count = std::tuple_size_v<decltype(list)>;
    static_assert(isValidFieldList(list),
                  "a record's fields start with field(\"id\", \"id\", &R::id); every other field is optional, and "
                  "each column key is unique, in lower snake case and equal to its field name when case and "
                  "underscores are ignored");
};

template <class R, class Visitor>
constexpr void forEachField(Visitor&& visitor) {
    std::apply([&](const auto&... field) { (visitor(field), ...); }, RecordFields<R>::list);
}

// Visits fields in order until `visitor` returns false; returns whether every
// visit returned true.
template <class R, class Visitor>
constexpr bool allFields(Visitor&& visitor) {
    return std::apply([&](const auto&... field) { return (visitor(field) && ...); }, RecordFields<R>::list);
}

template <class R, std::size_t I>
FieldValue getField(const void* record) {
    constexpr const auto& field = std::get<I>(RecordFields<R>::list);
    if constexpr (isAlwaysEmpty<decltype(field)>()) {
        return {};
    } else {
        return toFieldValue(static_cast<const R*>(record)->*field.member);
    }
}

template <class R, std::size_t I>
void setField(void* record, const FieldValue& value) {
    constexpr const auto& field = std::get<I>(RecordFields<R>::list);
    if constexpr (!isAlwaysEmpty<decltype(field)>()) {
        assignFieldValue(static_cast<R*>(record)->*field.member, value, R::typeName, field.column);
    }
}

template <class R, std::size_t... I>
constexpr std::array<FieldDescriptor, sizeof...(I)> makeDescriptors(std::index_sequence<I...>) {
    return {FieldDescriptor{std::get<I>(RecordFields<R>::list).column, std::get<I>(RecordFields<R>::list).name,
                            std::get<I>(RecordFields<R>::list).kind,
                            columnTypeOf(std::get<I>(RecordFields<R>::list).kind), &getField<R, I>,
                            &setField<R, I>}...};
}

template <class R>
inline constexpr auto descriptorsOf = makeDescriptors<R>(std::make_index_sequence<RecordFields<R>::count>{});

}  // namespace detail

// R's fields in declaration order, `id` first.
template <class R>
std::span<const FieldDescriptor> fieldDescriptors() {
    return detail::descriptorsOf<R>;
}

}  // namespace vccommon
