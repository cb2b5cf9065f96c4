#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Error.hpp"
#include "Supabase/HttpTransport.hpp"

namespace supabase {

// An error of the auth interface. The kind says which case it is; each
// accessor is filled for the kinds that carry it. The texts never contain a
// token, key or body (the response body is kept for callers but not shown).
class AuthError : public foundation::Error {
public:
    enum class Kind {
        weakPassword,           // message, reasons
        api,                    // message, errorCode, HTTP response
        pkceGrantCodeExchange,  // message, optional error, optional errorCode
        implicitGrantRedirect,  // message
        missingExpClaim,
        malformedJWT,
        missingURL,
        invalidRedirectScheme,
        sessionMissing,
    };

    static AuthError weakPassword(std::string message, std::vector<std::string> reasons);
    static AuthError api(std::string message, std::string errorCode, HttpResponse response);
    static AuthError pkceGrantCodeExchange(std::string message, std::optional<std::string> error = std::nullopt,
                                           std::optional<std::string> errorCode = std::nullopt);
    static AuthError implicitGrantRedirect(std::string message);
    static AuthError missingExpClaim();
    static AuthError malformedJWT();
    static AuthError missingURL();
    static AuthError invalidRedirectScheme();
    static AuthError sessionMissing();

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    // api: the server's error code ("unknown" when it sent none);
    // pkceGrantCodeExchange: the callback's error_code, if any.
    const std::optional<std::string>& errorCode() const { return errorCode_; }
    // pkceGrantCodeExchange: the callback's error, if any.
    const std::optional<std::string>& error() const { return error_; }
    // api: the HTTP response (status, headers, body).
    const std::optional<HttpResponse>& response() const { return response_; }
    std::optional<int> statusCode() const;
    const std::vector<std::string>& reasons() const { return reasons_; }

    std::string description() const override;
    std::string localizedDescription() const override;

private:
    explicit AuthError(Kind kind, std::string message = {});

    Kind kind_;
    std::string message_;
    std::optional<std::string> errorCode_;
    std::optional<std::string> error_;
    std::optional<HttpResponse> response_;
    std::vector<std::string> reasons_;
};

// Turns an auth error response into the AuthError it stands for. Reads both
// body shapes: {"code": "<code>", "message"} (sent for the 2024-01-01 API
// version) and {"code": <status>, "error_code", "msg"}, plus the OAuth shape
// {"error", "error_description"}.
AuthError authErrorFromResponse(HttpResponse response);

}  // namespace supabase
