#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Runtime/Clock.hpp"
#include "Supabase/Session.hpp"
#include "VeloraCloud/identity/CredentialManaging.hpp"

namespace vc {

// Chooses between the backend client's session and the stored one. The
// client's session is kept while at least 60 seconds of it remain; otherwise
// the client's session is refreshed (when it is about to expire and the stored
// one is no better) or a session is set on the client, and the outcome is
// written to the store so that client and store agree.
//
// Keeps no state between calls, logs nothing and reports nothing. It is not
// meant to run two resolutions at once: the session enforcer serialises them.
class CredentialManager : public CredentialManaging {
public:
    using ReadSession = std::function<std::optional<vccore::VCSession>()>;
    using WriteSession = std::function<void(const vccore::VCSession&)>;
    using ChangeSession = std::function<vccore::VCSession(const vccore::VCSession&)>;
    using GetNativeSession = std::function<std::optional<supabase::Session>()>;

    // An empty member takes its default.
    struct Operations {
        // Default: the session store, read with 3 retries.
        ReadSession readSessionFromLocalStore{};
        // Default: the session store's write.
        WriteSession writeSessionToLocalStore{};
        // Default: setSession on the client in the supabaseClient slot, read at each call.
        ChangeSession setSession{};
        // Default: refresh of the sessionRefreshing slot, read at each call.
        ChangeSession refreshSession{};
        // Default: the session the client in the supabaseClient slot holds now.
        GetNativeSession getNativeSession{};
        // Default: the system clock.
        std::shared_ptr<runtime::Clock> clock{};
    };

    CredentialManager();
    explicit CredentialManager(Operations operations);

    // Throws CredentialManagingError::noSession when neither the client nor the
    // store holds a session, CredentialManagingError::sessionLost when the
    // backend no longer accepts the refresh token, and every other failure of
    // setting or refreshing unchanged. The store is written only on success.
    vccore::VCSession resolveSession() override;

private:
    vccore::VCSession changeSession(const ChangeSession& change, const vccore::VCSession& session) const;
    double secondsSince1970Now() const;

    Operations operations_;
};

}  // namespace vc
