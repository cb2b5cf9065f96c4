#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/AsciiCase.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// What of `current` differs from `stored`: the identifier, and each optional
// field that holds a value which the stored record does not hold (because it
// is empty there or different). A cleared value is never sent, so an empty
// current field stays empty. Decimals compare by value (1.5 equals 1.50),
// texts case-sensitively. Without a stored record, the whole current record.
template <vccommon::DatabaseStorable R>
R changedFields(const R& current, const std::optional<R>& stored) {
    if (!stored) {
        return current;
    }
    R changed;
    changed.id = current.id;
    for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<R>().subspan(1)) {
        auto value = field.get(&current);
        if (!std::holds_alternative<std::monostate>(value) && value != field.get(&*stored)) {
            field.set(&changed, value);
        }
    }
    return changed;
}

// Whether two identifiers are the same text when letter case is ignored.
inline bool sameIdentifier(std::string_view a, std::string_view b) { return foundation::equalIgnoringASCIICase(a, b); }

// The newest of the rows whose identifier is `id` (ignoring case), by
// creation date: a row without one counts as the oldest, and of equal dates
// the first in `rows` wins. None when no row has the identifier.
template <vccommon::DatabaseStorable R>
std::optional<R> newestRowWithId(const std::vector<R>& rows, std::string_view id) {
    const R* newest = nullptr;
    for (const R& row : rows) {
        if (sameIdentifier(row.id, id) && (newest == nullptr || row.createdAt > newest->createdAt)) {
            newest = &row;
        }
    }
    return newest ? std::optional<R>(*newest) : std::nullopt;
}

}  // namespace vc
