#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <string>
#include <utility>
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

}  // namespace vccommon
