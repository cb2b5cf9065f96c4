#pragma once

#include <span>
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

// The fields that hold a value, each as `valueOf(field)` gives it.
template <class ValueOf>
AnyDictionary fieldDictionary(std::span<const FieldDescriptor> fields, ValueOf valueOf) {
    std::vector<AnyDictionary::Entry> entries;
    entries.reserve(fields.size());
    for (const FieldDescriptor& field : fields) {
        FieldValue value = valueOf(field);
        if (std::holds_alternative<std::monostate>(value)) {
            continue;
        }
        entries.emplace_back(std::string(field.column), toAnyValue(std::move(value)));
    }
    return AnyDictionary(std::move(entries));
}

}  // namespace detail

// The record as a dictionary from column key to value, holding exactly the
// fields that its JSON form holds: every field with a value, none for an
// empty one ("id" is always there).
template <DatabaseStorable R>
AnyDictionary asDictionary(const R& record) {
    return detail::fieldDictionary(fieldDescriptors<R>(),
                                   [&record](const FieldDescriptor& field) { return field.get(&record); });
}

// The same, moving the texts out of a record that is no longer needed.
template <DatabaseStorable R>
AnyDictionary asDictionary(R&& record) {
    std::vector<AnyDictionary::Entry> entries;
    entries.reserve(detail::RecordFields<R>::count);
    detail::forEachField<R>([&](const auto& field) {
        if constexpr (!detail::isAlwaysEmpty<decltype(field)>()) {
            auto& member = record.*field.member;
            using Member = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, std::string>) {
                entries.emplace_back(std::string(field.column), AnyValue(std::move(member)));
            } else if (member) {
                if constexpr (std::is_same_v<Member, std::optional<foundation::Decimal>>) {
                    entries.emplace_back(std::string(field.column), AnyValue(member->toDouble()));
                } else {
                    entries.emplace_back(std::string(field.column), AnyValue(std::move(*member)));
                }
            }
        }
    });
    return AnyDictionary(std::move(entries));
}

AnyDictionary asDictionary(const AnyRecord& record);

}  // namespace vccommon
