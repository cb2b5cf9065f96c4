#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace authservices {

// The error a web authentication session completes with. Code 1 means the
// user cancelled (closed the page or declined).
class WebAuthenticationSessionError : public foundation::Error {
public:
    enum Code : long { canceledLogin = 1, presentationContextNotProvided = 2, presentationContextInvalid = 3 };

    explicit WebAuthenticationSessionError(long code) : code_(code) {}

    long code() const { return code_; }

    std::string description() const override {
        return "Error Domain=com.apple.AuthenticationServices.WebAuthenticationSession Code=" + std::to_string(code_);
    }
    std::string localizedDescription() const override {
        return "The operation couldn\u2019t be completed. (com.apple.AuthenticationServices.WebAuthenticationSession error " +
               std::to_string(code_) + ".)";
    }

private:
    long code_;
};

}  // namespace authservices
