#pragma once

#include <string>

#include "Foundation/Error.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// Why no session could be resolved, in the two ways the session enforcer can
// recover from: there is none at all, or its refresh token is no longer
// accepted.
class CredentialManagingError : public foundation::Error {
public:
    enum class Kind { noSession, sessionLost };

    static CredentialManagingError noSession() { return CredentialManagingError(Kind::noSession); }
    static CredentialManagingError sessionLost() { return CredentialManagingError(Kind::sessionLost); }

    Kind kind() const { return kind_; }

    std::string description() const override;
    std::string localizedDescription() const override;

    friend bool operator==(const CredentialManagingError& a, const CredentialManagingError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit CredentialManagingError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

// Decides which session the framework uses when a caller needs one.
class CredentialManaging {
public:
    virtual ~CredentialManaging() = default;
    // The session to use; the backend client and the session store hold it
    // when this returns. Throws CredentialManagingError or the failure of the
    // backend operation it needed.
    virtual vccore::VCSession resolveSession() = 0;
};

}  // namespace vc
