#pragma once

#include <optional>
#include <string>

#include "Foundation/Error.hpp"
#include "Supabase/HttpTransport.hpp"

namespace supabase {

// A storage refusal. Storage answers HTTP 400 for most failures and puts the
// real status in the body's "statusCode" (e.g. "404", "409").
class StorageError : public foundation::Error {
public:
    StorageError(int httpStatus, std::optional<std::string> statusCode, std::optional<std::string> error,
                 std::string message);

    int httpStatus() const { return httpStatus_; }
    const std::optional<std::string>& statusCode() const { return statusCode_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::string& message() const { return message_; }

    std::string description() const override;
    std::string localizedDescription() const override { return message_; }

private:
    int httpStatus_;
    std::optional<std::string> statusCode_;
    std::optional<std::string> error_;
    std::string message_;
};

StorageError storageErrorFromResponse(const HttpResponse& response);

}  // namespace supabase
