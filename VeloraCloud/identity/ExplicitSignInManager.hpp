#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "Foundation/UUID.hpp"
#include "Supabase/Session.hpp"
#include "VeloraCloud/common/Provider.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// The facade's explicit identity operations.
class ExplicitSignInManaging {
public:
    virtual ~ExplicitSignInManaging() = default;
    virtual void signIn(Provider provider) = 0;
    virtual void signUp(Provider provider) = 0;
};

// Signs in with Apple or Google, or, for an anonymous user, links such an
// identity to the anonymous account; then refreshes and stores the new
// session and upserts the device records, so both belong to the new identity.
// Blocking; callable from any thread. Sign-ins may overlap; of overlapping
// sign-ups only the first links.
class ExplicitSignInManager final : public ExplicitSignInManaging {
public:
    using NativeAuth = std::function<supabase::Session(Provider)>;
    using WriteSession = std::function<void(const vccore::VCSession&)>;
    using GetDeviceID = std::function<std::optional<foundation::UUID>(bool createIfMissing)>;
    using GetUserIsAnonymous = std::function<std::optional<bool>()>;

    // An empty member takes its default.
    struct Operations {
        // Default: signInWith on the client in the supabaseClient slot, read at each call.
        NativeAuth nativeSignIn{};
        // Default: linkWith on the client in the supabaseClient slot, read at each call.
        NativeAuth nativeLink{};
        // Default: the session store's write.
        WriteSession writeSessionToLocalStore{};
        // Default: the device-identifier store, read with 3 retries.
        GetDeviceID getDeviceID{};
        // Whether the current user is anonymous; none when that cannot be told.
        // Default: the anonymity claim of currentAccessToken(), the facade's
        // getAccessToken() with its offline fallback to the stored token; none
        // when no token is obtainable or the claim is missing.
        GetUserIsAnonymous getUserIsAnonymous{};
    };

    ExplicitSignInManager();
    explicit ExplicitSignInManager(Operations operations);

    // Signs in, refreshes the new session, upserts the device records,
    // refreshes again and stores that session. Every failure is thrown
    // unchanged and ends the sign-in there.
    void signIn(Provider provider) override;
    // Links `provider` for an anonymous user. Returns without linking when the
    // user is not anonymous (or that cannot be told) and when a link is
    // already running. Throws InternalError::alreadylinkedFailure(provider)
    // when the identity belongs to another account; any other failure is
    // logged and thrown unchanged.
    void signUp(Provider provider) override;

    // The link step of signUp.
    void attemptNativeLink(Provider provider);

private:
    // Claims the link guard; false when a link runs already.
    bool beginLink();
    void endLink();

    Operations operations_;
    std::mutex linkMutex_;
    bool isLinkingInProgress_ = false;
};

}  // namespace vc
