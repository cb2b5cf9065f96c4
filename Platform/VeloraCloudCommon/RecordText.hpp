#pragma once

#include <string>
#include <string_view>

#include "VeloraCloudCommon/RecordFields.hpp"

namespace vccommon {

namespace detail {

// Appends one value as the record's text form shows it: a text quoted with
// escapes ("a\"b"), none as nil, a filled optional as Optional(...), a date as
// "2024-05-01 10:00:00 +0000", a decimal in plain notation.
void appendFieldText(std::string& out, FieldKind kind, const FieldValue& value);

}  // namespace detail

// The record's text form: its type name and every stored field in order with
// its name, e.g. Installation(id: "a1", createdAt: nil, appVersion: Optional("1.2"), appleAppID: Optional(5), ...).
template <class R>
std::string describe(const R& record) {
    std::string text(R::typeName);
    text += '(';
    bool first = true;
    for (const FieldDescriptor& field : fieldDescriptors<R>()) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += field.name;
        text += ": ";
        detail::appendFieldText(text, field.kind, field.get(&record));
    }
    text += ')';
    return text;
}

}  // namespace vccommon
