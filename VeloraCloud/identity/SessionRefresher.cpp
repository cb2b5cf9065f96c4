/*
 * Decides whether a session needs a refresh and carries it out: the native refresher fetches new
 * tokens, which are written to the store before they are returned. refreshIfNeeded reaches the
 * virtual refresh only when the expiry is near or unreadable, while enforceAndRefresh obtains a
 * session first and then refreshes it regardless. The slots are read at each call, so a replaced
 * refresher takes effect from the next one.
 */
#include "VeloraCloud/identity/SessionRefresher.hpp"

#include <stdexcept>
#include <utility>

#include "VeloraCloud/identity/SessionRefresh.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

// A session with no more than this left is refreshed ahead of its expiry.
constexpr double kRefreshWithinSeconds = 60;

}  // namespace

vccore::VCSession SessionRefreshing::refreshIfNeeded(const vccore::VCSession& session, foundation::Date now) {
    const auto expiry = vccore::expiresAt(session.accessToken);
    // The bound is inclusive and covers sessions already expired: 60 or -5 seconds left means a
    // refresh, 61 returns the session as it is.
    if (!expiry || expiry->secondsSince(now) <= kRefreshWithinSeconds) {
        return refresh(session);
    }
    return session;
}

vccore::VCSession enforceAndRefresh(vccore::SessionEnforcing& enforcer) {
    const auto session = enforcer.enforce();
    auto refresher = InjectedValues::sessionRefreshing().get();
    if (!refresher) {
        throw std::logic_error("the sessionRefreshing slot holds no refresher");
    }
    return refresher->refresh(session);
}

SessionRefresher::SessionRefresher(WriteSession writeSessionToLocalStore)
    : writeSessionToLocalStore_(std::move(writeSessionToLocalStore)) {
    if (!writeSessionToLocalStore_) {
        writeSessionToLocalStore_ = writeStoredSession;
    }
}

vccore::VCSession SessionRefresher::refresh(const vccore::VCSession& session) {
    auto native = InjectedValues::nativeSessionRefreshing().get();
    if (!native) {
        throw std::logic_error("the nativeSessionRefreshing slot holds no refresher");
    }
    auto refreshed = native->refreshSession(session);
    // Written only after the backend call has returned, so a failed refresh leaves the stored
    // session untouched. If the write throws, the caller does not receive the new tokens either.
    writeSessionToLocalStore_(refreshed);
    return refreshed;
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::SessionRefreshing>>& sessionRefreshing() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::SessionRefreshing>>(
        [] { return std::make_shared<vc::SessionRefresher>(); });
    return slot;
}

}  // namespace InjectedValues
