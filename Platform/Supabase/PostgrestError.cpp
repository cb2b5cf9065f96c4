/*
 * Builds the error for a refused REST answer and its printable form. postgrestErrorFromResponse()
 * reads the body's fields and the constructor scrubs tokens from message, details and hint, so
 * description() adds those three as stored.
 */
#include "Supabase/PostgrestError.hpp"

#include <nlohmann/json.hpp>

#include "Supabase/JsonText.hpp"
#include "Supabase/Redaction.hpp"

namespace supabase {

PostgrestError::PostgrestError(int status, std::optional<std::string> code, std::string message,
                               std::optional<std::string> details, std::optional<std::string> hint)
    : status_(status),
      code_(std::move(code)),
      message_(redaction::scrubTokens(std::move(message))),
      details_(details ? std::optional(redaction::scrubTokens(*details)) : std::nullopt),
      hint_(hint ? std::optional(redaction::scrubTokens(*hint)) : std::nullopt) {}

std::string PostgrestError::description() const {
    std::string text = "PostgrestError(status: " + std::to_string(status_) + ", code: " +
                       (code_ ? "\"" + *code_ + "\"" : "nil") + ", message: \"" + message_ + "\"";
    // Absent details or hint are left out, while an absent code prints as nil.
    if (details_) text += ", details: \"" + *details_ + "\"";
    if (hint_) text += ", hint: \"" + *hint_ + "\"";
    return text + ")";
}


PostgrestError postgrestErrorFromResponse(const HttpResponse& response) {
    auto parsed = answerJson(response.body);
    if (parsed.tooDeep) {
        return PostgrestError(response.status, std::nullopt, tooDeepErrorBodyText(response.status));
    }
    const nlohmann::json& body = parsed.value;
    // A JSON array or string has no named fields to read, so status 502 gives the message "HTTP
    // 502" and no code.
    if (!body.is_object()) {
        return PostgrestError(response.status, std::nullopt, "HTTP " + std::to_string(response.status));
    }
    // An object lacking only a message keeps its code, details and hint beside the "HTTP <status>"
    // text.
    return PostgrestError(response.status, jsonText(body, "code"),
                          jsonText(body, "message").value_or("HTTP " + std::to_string(response.status)),
                          jsonText(body, "details"), jsonText(body, "hint"));
}

}  // namespace supabase
