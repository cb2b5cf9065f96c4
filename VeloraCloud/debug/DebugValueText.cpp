/*
 * Converts optional values of several types to display text, with one shared word for absent ones.
 * The overload is picked by the argument's type.
 */
#include "VeloraCloud/debug/DebugValueText.hpp"

#include <algorithm>

namespace vc {

std::string valueText(const std::optional<std::string>& value) { return value ? *value : kNilText; }

std::string valueText(const std::optional<foundation::Decimal>& value) {
    return value ? value->toString() : kNilText;
}

std::string valueText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : kNilText;
}

std::string valueText(const std::optional<foundation::UUID>& value) {
    return value ? value->uuidString() : kNilText;
}

std::string valueText(const std::optional<nlohmann::json>& value) {
    // A stored JSON null reads the same as no value.
    if (!value || value->is_null()) {
        return kNilText;
    }
    // Strings are taken out first because dump() would put quotes around them and escape their
    // contents.
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return value->dump();
}

std::string upperCasedIdentifier(std::string_view identifier) {
    if (auto uuid = foundation::UUID::parse(identifier)) {
        return uuid->uuidString();
    }
    std::string text(identifier);
    // Only a to z change, whatever the locale, so the bytes of UTF-8 characters outside ASCII stay
    // intact.
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

}  // namespace vc
