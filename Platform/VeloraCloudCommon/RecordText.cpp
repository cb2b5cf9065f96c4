/*
 * Renders single field values as text for describe, which joins them under their field names.
 * appendFieldText settles the outer form from the field's kind and whether a value is held, then
 * appendValue picks the rendering from the type inside the variant. The helpers append to the
 * caller's string and keep what it already holds.
 */
#include "VeloraCloudCommon/RecordText.hpp"

#include <cstdio>

#include "Foundation/DateText.hpp"

namespace vccommon::detail {
namespace {

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    // Read as unsigned because bytes from 0x80 up, as in UTF-8 text, could be negative as plain
    // char and be escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%X}", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendDate(std::string& out, foundation::Date date) {
    const auto parts = foundation::dateComponents(date, foundation::TimeZoneKind::gmt);
    char text[40];
    // The fixed +0000 is right because the parts were computed in GMT.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.year, parts.month, parts.day,
                  parts.hour, parts.minute, parts.second);
    out += text;
}

// An empty variant matches no branch and appends nothing.
void appendValue(std::string& out, const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        appendQuoted(out, *text);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*integer);
    } else if (const auto* decimal = std::get_if<foundation::Decimal>(&value)) {
        out += decimal->toString();
    } else if (const auto* date = std::get_if<foundation::Date>(&value)) {
        appendDate(out, *date);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    } else if (const auto* real = std::get_if<double>(&value)) {
        out += std::to_string(*real);
    }
}

}  // namespace

void appendFieldText(std::string& out, FieldKind kind, const FieldValue& value) {
    // Tested first, so a text field is never wrapped in Optional or shown as nil.
    if (kind == FieldKind::text) {
        appendValue(out, value);
    } else if (std::holds_alternative<std::monostate>(value)) {
        out += "nil";
    } else {
        out += "Optional(";
        appendValue(out, value);
        out += ')';
    }
}

}  // namespace vccommon::detail
