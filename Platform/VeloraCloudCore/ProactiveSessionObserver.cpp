/*
 * Runs a blocking loop that checks the stored session, refreshes it when its token is close to
 * expiry, and then sleeps until the next check. start() does this work on its caller's thread;
 * stop() and the foreground handler only change state under mutex_ and wake the loop. The caller's
 * callbacks run with mutex_ released, so stop() does not wait for a refresh, but start() returns
 * only after the refresh in progress has ended.
 */
#include "VeloraCloudCore/ProactiveSessionObserver.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"

namespace vccore {

namespace {

constexpr char kTag[] = "ProactiveSessionObserver";
constexpr char kMethod[] = "start(getSession:refreshSession:onProactiveRefresh:lastForegroundRestartDate:)";

// How long the session's token has left; unknown without a session or a
// readable expiry. (A plain pair rather than an optional, which GCC 12 at -O2
// wrongly reports as possibly uninitialised here.)
struct TimeLeft {
    // When false, value stays zero and means nothing; nextWait() then ignores it.
    bool known = false;
    foundation::Date::Duration value{};
};

// The result is negative once the token has expired, which still counts as due.
TimeLeft timeLeft(const std::optional<VCSession>& session, foundation::Date now) {
    if (!session) {
        return {};
    }
    const auto expiry = expiresAt(session->accessToken);
    return expiry ? TimeLeft{true, *expiry - now} : TimeLeft{};
}

// The next check: when the session comes due, but at least once per interval,
// and never sooner than a full interval when it is due already (after a
// refresh that failed or did not make it fresh).
foundation::Date::Duration nextWait(TimeLeft left, foundation::Date::Duration leeway,
                                    foundation::Date::Duration checkInterval) {
    // With a 60 s leeway and a 30 s interval, 300 s left gives 240 s until due and a wait of 30 s;
    // 75 s left gives 15 s and a wait of 15 s; 50 s left gives -10 s and the full 30 s, so a
    // failing refresh is not repeated in a tight loop.
    const auto untilDue = left.value - leeway;
    return left.known && untilDue > foundation::Date::Duration::zero() ? std::min(checkInterval, untilDue)
                                                                       : checkInterval;
}

}  // namespace

ProactiveSessionObserver::ProactiveSessionObserver() : ProactiveSessionObserver(Options{}) {}

ProactiveSessionObserver::ProactiveSessionObserver(Options options) : options_(std::move(options)) {
    // A zero or negative interval would put the deadline in the past and make the loop spin.
    options_.checkInterval = std::max<std::chrono::nanoseconds>(options_.checkInterval, std::chrono::milliseconds(1));
    if (!options_.notificationCenter) {
        options_.notificationCenter = &foundation::NotificationCenter::defaultCenter();
    }
}

foundation::Date ProactiveSessionObserver::now() const {
    return foundation::Date::fromTimePoint(options_.clock->now());
}

void ProactiveSessionObserver::stop() {
    std::lock_guard lock(mutex_);
    // Set under mutex_, so the change cannot fall between the loop's test of the flag and its
    // sleep, which would lose the wake-up.
    stopped_ = true;
    wake_.notify_all();
}

void ProactiveSessionObserver::start(GetSession getSession, RefreshSession refreshSession,
                                     OnProactiveRefresh onProactiveRefresh,
                                     foundation::Date lastForegroundRestartDate) {
    {
        std::lock_guard lock(mutex_);
        // Makes the first check count as prompted by the foreground, so a refresh there reports
        // the seconds since this date.
        pendingForeground_ = lastForegroundRestartDate;
    }
    auto observation = options_.notificationCenter->addObserver(
        options_.foregroundNotificationName, [this](const foundation::Notification&) {
            // Read before taking the lock, so time spent waiting for mutex_ does not shift it.
            const auto at = now();
            std::lock_guard lock(mutex_);
            pendingForeground_ = at;
            wake_.notify_all();
        });

    while (true) {
        std::optional<foundation::Date> foregroundAt;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                return;
            }
            // Taken and cleared in one locked step: several notifications before a check merge
            // into the latest, and one that arrives during the check stays pending and cuts the
            // next sleep short.
            foregroundAt = std::exchange(pendingForeground_, std::nullopt);
        }

        const auto leeway = std::chrono::duration_cast<foundation::Date::Duration>(options_.refreshLeeway);
        const auto session = getSession();
        auto left = timeLeft(session, now());
        if (session && (!left.known || left.value <= leeway)) {
            try {
                refreshSession();
                if (onProactiveRefresh) {
                    onProactiveRefresh(foregroundAt ? std::optional(now().secondsSince(*foregroundAt))
                                                    : std::nullopt);
                }
                // The session is read again because the wait must follow the new token's expiry,
                // not the old one's.
                left = timeLeft(getSession(), now());
            } catch (const SessionRefreshRateLimited&) {
                vccommon::VelLogger::logWithClassPrefix(kTag, kMethod, "Proactive refresh rate-limited",
                                                        vccommon::LogLevel::notice());
                // An unknown time left makes nextWait() choose the full interval.
                left = {};
            } catch (...) {
                vccommon::VelLogger::logWithClassPrefix(kTag, kMethod, "Proactive refresh failed",
                                                        vccommon::LogLevel::error(std::current_exception()));
                left = {};
            }
        }

        const auto wait =
            nextWait(left, leeway, std::chrono::duration_cast<foundation::Date::Duration>(options_.checkInterval));
        std::unique_lock lock(mutex_);
        // The deadline is on the steady clock, so a change of the wall clock does not stretch or
        // shorten the sleep.
        const auto deadline = options_.clock->steadyNow() + wait;
        // The conditions are tested again after each wake-up, since a condition variable can wake
        // without cause.
        while (!stopped_ && !pendingForeground_ && options_.clock->steadyNow() < deadline) {
            options_.clock->waitUntil(lock, wake_, deadline);
        }
    }
}

}  // namespace vccore
