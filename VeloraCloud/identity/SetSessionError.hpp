#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace vc {

// Why the backend client refused a known session: the refresh token is no
// longer valid (the session is lost for good), or anything else.
class SetSessionError : public foundation::Error {
public:
    enum class Kind { refreshTokenInvalid, unknown };

    static SetSessionError refreshTokenInvalid() { return SetSessionError(Kind::refreshTokenInvalid); }
    static SetSessionError unknown() { return SetSessionError(Kind::unknown); }

    Kind kind() const { return kind_; }

    std::string description() const override;
    std::string localizedDescription() const override;

    friend bool operator==(const SetSessionError& a, const SetSessionError& b) { return a.kind_ == b.kind_; }

private:
    explicit SetSessionError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

}  // namespace vc
