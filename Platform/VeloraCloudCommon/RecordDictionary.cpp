/*
 * Turns a type-erased record into a dictionary by reading each field through its descriptor,
 * skipping empty ones and converting the rest. The column order computed here serves the typed
 * overloads in the header, which hand over entries already sorted; the type-erased path passes
 * them in the order of the field list instead.
 */
#include "VeloraCloudCommon/RecordDictionary.hpp"

#include <algorithm>

namespace vccommon {

namespace detail {

AnyValue toAnyValue(FieldValue&& value) {
    return std::visit(
        [](auto&& held) -> AnyValue {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return AnyValue::Null{};
            } else if constexpr (std::is_same_v<T, foundation::Decimal>) {
                return held.toDouble();
            } else {
                return AnyValue(std::move(held));
            }
        },
        std::move(value));
}

std::vector<std::size_t> columnKeyOrder(std::span<const FieldDescriptor> fields) {
    std::vector<std::size_t> order(fields.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorts positions rather than descriptors, so the fields stay in place: columns id, name, age
    // start as 0, 1, 2 and come out as 2, 0, 1.
    std::sort(order.begin(), order.end(),
              [fields](std::size_t a, std::size_t b) { return fields[a].column < fields[b].column; });
    return order;
}

}  // namespace detail

AnyDictionary asDictionary(const AnyRecord& record) {
    const auto fields = record.type().fields;
    std::vector<AnyDictionary::Entry> entries;
    entries.reserve(fields.size());
    for (const FieldDescriptor& field : fields) {
        FieldValue value = record.get(field);
        if (!std::holds_alternative<std::monostate>(value)) {
            entries.emplace_back(DictionaryKey::lasting(field.column), detail::toAnyValue(std::move(value)));
        }
    }
    return AnyDictionary(std::move(entries));
}

}  // namespace vccommon
