#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VeloraCloudCommon/AnyValue.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace vccommon {

namespace detail {

// A field's value as a dictionary value: texts, dates, booleans and integers
// as themselves, a decimal as the nearest double. None is never passed in.
AnyValue toAnyValue(FieldValue&& value);

// The positions of `fields` in the byte order of their column keys.
std::vector<std::size_t> columnKeyOrder(std::span<const FieldDescriptor> fields);

// R's fields in column key order, worked out once: a dictionary is then
// built already sorted.
template <class R>
const std::vector<std::size_t>& columnKeyOrderOf() {
    static const std::vector<std::size_t>& order = *new std::vector<std::size_t>(columnKeyOrder(fieldDescriptors<R>()));
    return order;
}

// The value of field I of R moved out of the record; none for an empty field.
template <class R, std::size_t I>
std::optional<AnyValue> takeField(R& record) {
    constexpr const auto& field = std::get<I>(RecordFields<R>::list);
    if constexpr (isAlwaysEmpty<decltype(field)>()) {
        return std::nullopt;
    } else {
        auto& member = record.*field.member;
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, std::string>) {
            return AnyValue(std::move(member));
        } else if (!member) {
            return std::nullopt;
        } else if constexpr (std::is_same_v<Member, std::optional<foundation::Decimal>>) {
            return AnyValue(member->toDouble());
        } else {
            return AnyValue(std::move(*member));
        }
    }
}

template <class R, std::size_t... I>
constexpr auto makeFieldTakers(std::index_sequence<I...>) {
    return std::array<std::optional<AnyValue> (*)(R&), sizeof...(I)>{&takeField<R, I>...};
}

template <class R>
inline constexpr auto fieldTakersOf = makeFieldTakers<R>(std::make_index_sequence<RecordFields<R>::count>{});

// Puts the value of field I of R, moved out of the record, into `column` of
// the table's last row; nothing for an empty field.
template <class R, std::size_t I>
void putField(R& record, AnyDictionaryTable& table, std::size_t column) {
    constexpr const auto& field = std::get<I>(RecordFields<R>::list);
    if constexpr (!isAlwaysEmpty<decltype(field)>()) {
        auto& member = record.*field.member;
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, std::string>) {
            table.set(column, std::move(member));
        } else if (!member) {
            return;
        } else if constexpr (std::is_same_v<Member, std::optional<foundation::Decimal>>) {
            table.set(column, member->toDouble());
        } else {
            table.set(column, std::move(*member));
        }
    }
}

template <class R, std::size_t... I>
constexpr auto makeFieldPutters(std::index_sequence<I...>) {
    return std::array<void (*)(R&, AnyDictionaryTable&, std::size_t), sizeof...(I)>{&putField<R, I>...};
}

template <class R>
inline constexpr auto fieldPuttersOf = makeFieldPutters<R>(std::make_index_sequence<RecordFields<R>::count>{});

}  // namespace detail

// The record as a dictionary from column key to value, holding exactly the
// fields that its JSON form holds: every field with a value, none for an
// empty one ("id" is always there).
template <DatabaseStorable R>
AnyDictionary asDictionary(const R& record) {
    const auto fields = fieldDescriptors<R>();
    std::vector<AnyDictionary::Entry> entries;
    entries.reserve(fields.size());
    for (std::size_t index : detail::columnKeyOrderOf<R>()) {
        FieldValue value = fields[index].get(&record);
        if (!std::holds_alternative<std::monostate>(value)) {
            entries.emplace_back(DictionaryKey::lasting(fields[index].column), detail::toAnyValue(std::move(value)));
        }
    }
    return AnyDictionary(AnyDictionary::SortedUniqueKeys{}, std::move(entries));
}

// The same, moving the texts out of a record that is no longer needed.
template <DatabaseStorable R>
AnyDictionary asDictionary(R&& record) {
    const auto fields = fieldDescriptors<R>();
    std::vector<AnyDictionary::Entry> entries;
    entries.reserve(fields.size());
    for (std::size_t index : detail::columnKeyOrderOf<R>()) {
        if (auto value = detail::fieldTakersOf<R>[index](record)) {
            entries.emplace_back(DictionaryKey::lasting(fields[index].column), std::move(*value));
        }
    }
    return AnyDictionary(AnyDictionary::SortedUniqueKeys{}, std::move(entries));
}

AnyDictionary asDictionary(const AnyRecord& record);

// Records of one type as dictionaries, each what asDictionary gives, sharing
// one key table and one array of values (see AnyDictionaryTable): a read of
// many rows then allocates per read, not per row.
template <DatabaseStorable R>
class RecordDictionaries {
public:
    explicit RecordDictionaries(std::size_t expectedRows)
        : table_(std::make_shared<AnyDictionaryTable>(columnKeys(), expectedRows)) {}

    // Moves the texts out of a record that is no longer needed.
    void add(R&& record) {
        table_->addRow();
        const auto& order = detail::columnKeyOrderOf<R>();
        for (std::size_t column = 0; column < order.size(); ++column) {
            detail::fieldPuttersOf<R>[order[column]](record, *table_, column);
        }
    }

    void add(const R& record) {
        table_->addRow();
        const auto fields = fieldDescriptors<R>();
        const auto& order = detail::columnKeyOrderOf<R>();
        for (std::size_t column = 0; column < order.size(); ++column) {
            FieldValue value = fields[order[column]].get(&record);
            if (!std::holds_alternative<std::monostate>(value)) {
                table_->set(column, detail::toAnyValue(std::move(value)));
            }
        }
    }

    std::vector<AnyDictionary> finish() && { return AnyDictionaryTable::rows(std::move(table_)); }

private:
    static std::vector<DictionaryKey> columnKeys() {
        const auto fields = fieldDescriptors<R>();
        std::vector<DictionaryKey> keys;
        keys.reserve(fields.size());
        for (std::size_t index : detail::columnKeyOrderOf<R>()) {
            keys.push_back(DictionaryKey::lasting(fields[index].column));
        }
        return keys;
    }

    std::shared_ptr<AnyDictionaryTable> table_;
};

}  // namespace vccommon
