#pragma once

#include <optional>
#include <string>

#include "Foundation/Error.hpp"
#include "VeloraCloud/common/Provider.hpp"

namespace vc {

// The framework's own failures. Callers tell them apart by kind().
class InternalError : public foundation::Error {
public:
    enum class Kind {
        alreadylinkedFailure,  // the identity to link belongs to another account; carries the provider
        noClient,              // a backend operation ran before setup created the client
        sessionFailure,        // no usable session could be obtained
        noCurrentUser,
        noInternetConnection,
        expectedExplicitUser,
        noProvider,            // no sign-in provider to re-authenticate with
        noAnonymousUserId,     // nothing anonymous to link an identity to
        noExistingSession,
    };

    static InternalError alreadylinkedFailure(Provider provider) { return InternalError(Kind::alreadylinkedFailure, provider); }
    static InternalError noClient() { return InternalError(Kind::noClient); }
    static InternalError sessionFailure() { return InternalError(Kind::sessionFailure); }
    static InternalError noCurrentUser() { return InternalError(Kind::noCurrentUser); }
    static InternalError noInternetConnection() { return InternalError(Kind::noInternetConnection); }
    static InternalError expectedExplicitUser() { return InternalError(Kind::expectedExplicitUser); }
    static InternalError noProvider() { return InternalError(Kind::noProvider); }
    static InternalError noAnonymousUserId() { return InternalError(Kind::noAnonymousUserId); }
    static InternalError noExistingSession() { return InternalError(Kind::noExistingSession); }

    Kind kind() const { return kind_; }
    // The provider of alreadylinkedFailure; none for every other kind.
    std::optional<Provider> provider() const { return provider_; }

    // The case name, such as "noClient" or "alreadylinkedFailure(apple)".
    std::string description() const override;
    // "The operation couldn’t be completed. (VeloraCloud.VeloraCloud.InternalError error <case index>.)"
    std::string localizedDescription() const override;

    friend bool operator==(const InternalError&, const InternalError&);

private:
    explicit InternalError(Kind kind, std::optional<Provider> provider = std::nullopt)
        : kind_(kind), provider_(provider) {}

    Kind kind_;
    std::optional<Provider> provider_;
};

}  // namespace vc
