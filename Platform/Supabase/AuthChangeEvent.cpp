/*
 * Maps each auth event to two texts, a case name that AuthClient writes to its log and an
 * upper-case wire name. The two switches must be extended together when an enumerator is added.
 * Neither has a default case, so compilers that check enum switches can point out a forgotten one.
 */
#include "Supabase/AuthChangeEvent.hpp"

namespace supabase {

std::string eventName(AuthChangeEvent event) {
    switch (event) {
        case AuthChangeEvent::initialSession: return "initialSession";
        case AuthChangeEvent::passwordRecovery: return "passwordRecovery";
        case AuthChangeEvent::signedIn: return "signedIn";
        case AuthChangeEvent::signedOut: return "signedOut";
        case AuthChangeEvent::tokenRefreshed: return "tokenRefreshed";
        case AuthChangeEvent::userUpdated: return "userUpdated";
        case AuthChangeEvent::userDeleted: return "userDeleted";
        case AuthChangeEvent::mfaChallengeVerified: return "mfaChallengeVerified";
    }
    // Reached only for a value that is none of the enumerators, for example one cast from an
    // integer.
    return "unknown";
}

std::string eventRawValue(AuthChangeEvent event) {
    switch (event) {
        case AuthChangeEvent::initialSession: return "INITIAL_SESSION";
        case AuthChangeEvent::passwordRecovery: return "PASSWORD_RECOVERY";
        case AuthChangeEvent::signedIn: return "SIGNED_IN";
        case AuthChangeEvent::signedOut: return "SIGNED_OUT";
        case AuthChangeEvent::tokenRefreshed: return "TOKEN_REFRESHED";
        case AuthChangeEvent::userUpdated: return "USER_UPDATED";
        case AuthChangeEvent::userDeleted: return "USER_DELETED";
        case AuthChangeEvent::mfaChallengeVerified: return "MFA_CHALLENGE_VERIFIED";
    }
    return "UNKNOWN";
}

}  // namespace supabase
