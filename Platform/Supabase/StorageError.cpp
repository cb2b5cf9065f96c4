/*
 * Builds the error for a refused storage answer and its printable form. storageErrorFromResponse()
 * fills gaps in the body from the HTTP status, and the constructor scrubs tokens from the message.
 */
#include "Supabase/StorageError.hpp"

#include <nlohmann/json.hpp>

#include "Supabase/JsonText.hpp"
#include "Supabase/Redaction.hpp"

namespace supabase {

// Errors raised before any request pass here too, so a token in an object path quoted by the
// message is scrubbed as well.
StorageError::StorageError(int httpStatus, std::optional<std::string> statusCode, std::optional<std::string> error,
                           std::string message)
    : httpStatus_(httpStatus),
      statusCode_(std::move(statusCode)),
      error_(std::move(error)),
      message_(redaction::scrubTokens(std::move(message))) {}

std::string StorageError::description() const {
    return "StorageError(status: " + std::to_string(httpStatus_) +
           ", statusCode: " + (statusCode_ ? "\"" + *statusCode_ + "\"" : "nil") +
           ", error: " + (error_ ? "\"" + *error_ + "\"" : "nil") + ", message: \"" + message_ + "\")";
}


StorageError storageErrorFromResponse(const HttpResponse& response) {
    auto parsed = answerJson(response.body);
    if (parsed.tooDeep) {
        return StorageError(response.status, std::to_string(response.status), std::nullopt,
                            tooDeepErrorBodyText(response.status));
    }
    const nlohmann::json& body = parsed.value;
    std::string fallback = "HTTP " + std::to_string(response.status);
    if (!body.is_object()) {
        return StorageError(response.status, std::to_string(response.status), std::nullopt, fallback);
    }
    // HTTP 400 with a "statusCode" of "404" keeps 400 as httpStatus and "404" as statusCode;
    // without the field, statusCode becomes "400".
    auto statusCode = jsonText(body, "statusCode");
    if (!statusCode) statusCode = std::to_string(response.status);
    auto error = jsonText(body, "error");
    // The body's "code" is read only when "error" yields no text, so "error" wins if both are
    // present.
    if (!error) error = jsonText(body, "code");
    return StorageError(response.status, statusCode, error, jsonText(body, "message").value_or(fallback));
}

}  // namespace supabase
