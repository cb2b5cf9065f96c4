/*
 * Declares the error that carries a REST refusal, and the function that builds one from an HTTP
 * answer. The fields are set at construction and read through const getters; description() gives
 * the full form, localizedDescription() just the message.
 */
#pragma once

#include <optional>
#include <string>

#include "Foundation/Error.hpp"
#include "Supabase/HttpTransport.hpp"

namespace supabase {

// A REST or RPC refusal: {"code", "message", "details", "hint"} and the HTTP
// status.
class PostgrestError : public foundation::Error {
public:
    PostgrestError(int status, std::optional<std::string> code, std::string message,
                   std::optional<std::string> details = std::nullopt, std::optional<std::string> hint = std::nullopt);

    int status() const { return status_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::optional<std::string>& details() const { return details_; }
    const std::optional<std::string>& hint() const { return hint_; }

    std::string description() const override;
    std::string localizedDescription() const override { return message_; }

private:
    int status_;
    // Null when the body was not a JSON object or gave no code; status_ is set either way.
    std::optional<std::string> code_;
    std::string message_;
    std::optional<std::string> details_;
    std::optional<std::string> hint_;
};

// Does not look at whether the status is a failure, so call it only for an answer already known to
// be a refusal.
PostgrestError postgrestErrorFromResponse(const HttpResponse& response);

}  // namespace supabase
