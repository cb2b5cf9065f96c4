#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace supabase {

// A field of an error body as text: strings as they are, other values as
// JSON, nothing for a missing or null field (internal).
inline std::optional<std::string> jsonText(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace supabase
