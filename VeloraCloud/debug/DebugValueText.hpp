#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/Decimal.hpp"
#include "Foundation/UUID.hpp"

namespace vc {

// How the debug texts show an absent value.
inline constexpr char kNilText[] = "nil";

// A value's plain text as the debug texts show it: a text as it is, a number
// in its usual decimal form, an identifier in upper case; nil when absent.
std::string valueText(const std::optional<std::string>& value);
std::string valueText(const std::optional<foundation::Decimal>& value);
std::string valueText(const std::optional<std::int64_t>& value);
std::string valueText(const std::optional<foundation::UUID>& value);
// A stored object: a string as it is, anything else as compact JSON.
std::string valueText(const std::optional<nlohmann::json>& value);

// A user identifier in canonical upper-case text; one that is not a UUID is
// upper-cased as it stands.
std::string upperCasedIdentifier(std::string_view identifier);

}  // namespace vc
