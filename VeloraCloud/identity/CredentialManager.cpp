#include "VeloraCloud/identity/CredentialManager.hpp"

#include <stdexcept>
#include <utility>

#include "Foundation/Date.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloud/identity/SetSession.hpp"
#include "VeloraCloud/identity/SetSessionError.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloud/identity/VCSessionFromSession.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

// Less than this much left on the client's session and it is renewed.
constexpr double kMinimumSecondsLeft = 60;
// The floor on a second clock reading, so a clock that moved on since the
// first reading cannot keep a session that is about to lapse.
constexpr double kMinimumSecondsLeftOnSecondReading = 30;
// A stored session with no more than this left is no better than the
// client's own, so the client's is refreshed instead.
constexpr double kStoredSessionUsefulSeconds = 60;

// Fills the gaps once, at construction, so that resolveSession can call each operation without
// testing it for emptiness.
CredentialManager::Operations withDefaults(CredentialManager::Operations operations) {
    if (!operations.readSessionFromLocalStore) {
        operations.readSessionFromLocalStore = [] { return vccore::SessionRecorder::shared().getValue(3); };
    }
    if (!operations.writeSessionToLocalStore) {
        operations.writeSessionToLocalStore = writeStoredSession;
    }
    if (!operations.setSession) {
        operations.setSession = [](const vccore::VCSession& session) {
            return setSession(InjectedValues::supabaseClient().get(), session);
        };
    }
    if (!operations.refreshSession) {
        operations.refreshSession = [](const vccore::VCSession& session) {
            auto refresher = InjectedValues::sessionRefreshing().get();
            if (!refresher) {
                throw std::logic_error("the sessionRefreshing slot holds no refresher");
            }
            return refresher->refresh(session);
        };
    }
    if (!operations.getNativeSession) {
        operations.getNativeSession = []() -> std::optional<supabase::Session> {
            auto client = InjectedValues::supabaseClient().get();
            // No client counts the same as a client without a session, so resolveSession turns to
            // the stored one.
            if (!client) {
                return std::nullopt;
            }
            return client->auth().currentSession();
        };
    }
    if (!operations.clock) {
        operations.clock = runtime::Clock::system();
    }
    return operations;
}

}  // namespace

CredentialManager::CredentialManager() : CredentialManager(Operations{}) {}

CredentialManager::CredentialManager(Operations operations) : operations_(withDefaults(std::move(operations))) {}

double CredentialManager::secondsSince1970Now() const {
    return foundation::Date::fromTimePoint(operations_.clock->now()).secondsSince1970();
}

// Runs a set or a refresh and translates one failure only: an invalid refresh token becomes
// sessionLost. The bare throw passes other kinds on with their original type, and exceptions that
// are not SetSessionError are not caught here at all.
vccore::VCSession CredentialManager::changeSession(const ChangeSession& change,
                                                   const vccore::VCSession& session) const {
    try {
        return change(session);
    } catch (const SetSessionError& error) {
        if (error.kind() == SetSessionError::Kind::refreshTokenInvalid) {
            throw CredentialManagingError::sessionLost();
        }
        throw;
    }
}

vccore::VCSession CredentialManager::resolveSession() {
    const auto nativeSession = operations_.getNativeSession();
    if (!nativeSession) {
        const auto stored = operations_.readSessionFromLocalStore();
        if (!stored) {
            throw CredentialManagingError::noSession();
        }
        auto session = changeSession(operations_.setSession, *stored);
        // Saves the session that setting returned, not the one read above, so the store follows
        // the client.
        operations_.writeSessionToLocalStore(session);
        return session;
    }

    const auto expiry = static_cast<double>(nativeSession->expiresAt);
    const double remaining = expiry - secondsSince1970Now();
    // Reads the clock again on purpose. With an expiry of 1000, a first reading at 940 leaves 60
    // and passes, but a second at 975 leaves 25, below the floor of 30, so the session is not
    // kept.
    const double remainingOnSecondReading = expiry - secondsSince1970Now();
    const auto nativeVCSession = makeVCSession(*nativeSession);
    if (remainingOnSecondReading >= kMinimumSecondsLeftOnSecondReading && remaining >= kMinimumSecondsLeft &&
        remaining > 0) {
        return nativeVCSession;
    }

    // A client session that has already expired is not near expiry: with -5 seconds left this is
    // false, and the session is set rather than refreshed.
    const bool nearExpiry = remaining > 0 && remaining < kMinimumSecondsLeft;
    const auto stored = operations_.readSessionFromLocalStore();
    bool refresh = nearExpiry;
    if (stored) {
        if (const auto storedExpiry = vccore::expiresAt(stored->accessToken)) {
            const double storedRemaining = storedExpiry->secondsSince1970() - secondsSince1970Now();
            // With 40 seconds left on the client, a stored session with 600 left is set instead,
            // while one with 50 left leads to a refresh. With no stored session, or one whose
            // expiry cannot be read, a near expiry alone decides for the refresh.
            refresh = nearExpiry && storedRemaining <= kStoredSessionUsefulSeconds;
        }
    }
    // A refresh works on the client's session, never on the stored one. Setting prefers the stored
    // session and falls back to the client's own when the store is empty.
    auto session = refresh ? changeSession(operations_.refreshSession, nativeVCSession)
                           : changeSession(operations_.setSession, stored ? *stored : nativeVCSession);
    operations_.writeSessionToLocalStore(session);
    return session;
}

}  // namespace vc
