#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "Foundation/Error.hpp"

namespace vccore {

// Why an anonymous sign-in failed: no device identifier to sign in with, or
// the sign-in itself failed (carrying that error).
class AnonymousSignInManagingError : public foundation::Error {
public:
    enum class Kind : std::uint8_t { noDeviceID, signInFailed };

    static AnonymousSignInManagingError noDeviceID();
    static AnonymousSignInManagingError signInFailed(std::exception_ptr error);

    Kind kind() const { return kind_; }
    // The failed sign-in's error; empty for noDeviceID.
    const std::exception_ptr& underlyingError() const { return error_; }

    // "AnonymousSignInManagingError.noDeviceID", or
    // "AnonymousSignInManagingError.signInFailed(<the error's description>)".
    std::string description() const override;
    std::string localizedDescription() const override;

private:
    AnonymousSignInManagingError(Kind kind, std::exception_ptr error);

    Kind kind_;
    std::exception_ptr error_;
};

}  // namespace vccore
