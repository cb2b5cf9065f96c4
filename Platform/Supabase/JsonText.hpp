#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/JsonNesting.hpp"
#include "Supabase/DecodingError.hpp"

namespace supabase {

// A field of an error body as text: strings as they are, other values as
// JSON, nothing for a missing or null field (internal).
inline std::optional<std::string> jsonText(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Every body the server sends is parsed here, once, and refused past
// foundation::kMaxJsonNesting levels: the value handed on is copied and
// written by recursion, which a body nested deep enough would turn into a
// stack overflow (internal).
inline foundation::BoundedJson answerJson(std::string_view body) { return foundation::parseJsonWithinNesting(body); }

// A successful answer's body as JSON; DecodingError, naming `what`, when it
// is not JSON or nests too deep (internal).
inline nlohmann::json answerJson(std::string_view body, std::string_view what) {
    auto parsed = answerJson(body);
    if (parsed.tooDeep) {
        throw DecodingError(std::string(what) + " nests deeper than " + std::to_string(foundation::kMaxJsonNesting) +
                            " levels");
    }
    if (parsed.value.is_discarded()) {
        throw DecodingError(std::string(what) + " is not JSON");
    }
    return std::move(parsed.value);
}

// The message of an error answer whose body nests too deep to be read: the
// answer stays the failure its status says (internal).
inline std::string tooDeepErrorBodyText(int status) {
    return "HTTP " + std::to_string(status) + " (its body nests deeper than " +
           std::to_string(foundation::kMaxJsonNesting) + " levels and was not read)";
}

}  // namespace supabase
