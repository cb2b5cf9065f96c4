#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Supabase/AuthStateChangeStream.hpp"
#include "Supabase/SupabaseClient.hpp"

namespace vc {

// Keeps the session store in step with the sessions the backend client
// produces: follows one auth-state stream on a thread of its own, handling one
// change completely before taking the next. Stops and joins when destroyed.
class AuthStateListener {
public:
    // The session the client holds now.
    using CurrentSession = std::function<std::optional<supabase::Session>()>;

    // With `currentSession`, a change whose session the client no longer holds
    // is only logged, neither stored nor set on the client: the thread runs
    // behind the client, and a session replaced since (linked, refreshed) may
    // already be stored, expiring in the same second, which the newer-session
    // rule would let the old one overwrite; and a session dropped since (its
    // refresh refused) would come back into a store that a local sign-out
    // has just cleared, where the next sign-in would take it for a live one.
    explicit AuthStateListener(std::shared_ptr<supabase::AuthStateChangeStream> stream,
                               CurrentSession currentSession = {});
    ~AuthStateListener();
    AuthStateListener(const AuthStateListener&) = delete;
    AuthStateListener& operator=(const AuthStateListener&) = delete;

    // One change: logged; for initialSession, signedIn and tokenRefreshed the
    // session is recorded, and the claims monitor (if any) is told that the
    // sync connection may need a reconnect when the token is worth one.
    static void handle(const supabase::AuthStateChange& change);

    // The newer-session rule: writes `session` to the session store unless the
    // stored session expires strictly later (an unreadable expiry counts as
    // the distant past); then it sets the stored session on the client in the
    // supabaseClient slot instead. `client` is the listener's own, unused.
    static void recordSession(const std::optional<supabase::Session>& session,
                              const std::shared_ptr<supabase::SupabaseClient>& client = nullptr);

    // What a log line shows of a session: whether there is one, never a token.
    static std::string describe(const std::optional<supabase::Session>& session);

private:
    static void handle(const supabase::AuthStateChange& change, const CurrentSession& currentSession);
    // recordSession, leaving out a session the client no longer holds; false then.
    static bool record(const std::optional<supabase::Session>& session, const CurrentSession& currentSession);

    std::jthread thread_;
};

}  // namespace vc
