#pragma once

#include <optional>
#include <string>

#include "Supabase/Session.hpp"

namespace supabase {

// In this order; initialSession is always a subscriber's first event.
enum class AuthChangeEvent {
    initialSession,
    passwordRecovery,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
    mfaChallengeVerified,
};

// The case name ("initialSession") and the wire name ("INITIAL_SESSION").
std::string eventName(AuthChangeEvent event);
std::string eventRawValue(AuthChangeEvent event);

struct AuthStateChange {
    AuthChangeEvent event;
    std::optional<Session> session;
};

}  // namespace supabase
