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

}  // namespace

ProactiveSessionObserver::ProactiveSessionObserver() : ProactiveSessionObserver(Options{}) {}

ProactiveSessionObserver::ProactiveSessionObserver(Options options) : options_(std::move(options)) {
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
    stopped_ = true;
    wake_.notify_all();
}

void ProactiveSessionObserver::start(GetSession getSession, RefreshSession refreshSession,
                                     OnProactiveRefresh onProactiveRefresh,
                                     foundation::Date lastForegroundRestartDate) {
    {
        std::lock_guard lock(mutex_);
        pendingForeground_ = lastForegroundRestartDate;
    }
    auto observation = options_.notificationCenter->addObserver(
        options_.foregroundNotificationName, [this](const foundation::Notification&) {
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
            foregroundAt = std::exchange(pendingForeground_, std::nullopt);
        }

        auto session = getSession();
        const auto leeway = std::chrono::duration_cast<foundation::Date::Duration>(options_.refreshLeeway);
        auto expiry = session ? expiresAt(session->accessToken) : std::nullopt;
        const bool due = session && (!expiry || *expiry - now() <= leeway);
        if (due) {
            try {
                refreshSession();
                if (onProactiveRefresh) {
                    onProactiveRefresh(foregroundAt ? std::optional(now().secondsSince(*foregroundAt))
                                                    : std::nullopt);
                }
                session = getSession();
                expiry = session ? expiresAt(session->accessToken) : std::nullopt;
            } catch (const SessionRefreshRateLimited&) {
                vccommon::VelLogger::logWithClassPrefix(kTag, kMethod, "Proactive refresh rate-limited",
                                                        vccommon::LogLevel::notice());
                expiry.reset();
            } catch (...) {
                vccommon::VelLogger::logWithClassPrefix(kTag, kMethod, "Proactive refresh failed",
                                                        vccommon::LogLevel::error(std::current_exception()));
                expiry.reset();
            }
        }

        // The next check: when the session comes due, but at least once per
        // interval, and never sooner than a full interval after a refresh
        // that did not make the session fresh.
        const auto checkInterval = std::chrono::duration_cast<foundation::Date::Duration>(options_.checkInterval);
        auto wait = checkInterval;
        if (expiry) {
            const auto untilDue = (*expiry - leeway) - now();
            if (untilDue > foundation::Date::Duration::zero()) {
                wait = std::min(wait, untilDue);
            }
        }
        std::unique_lock lock(mutex_);
        const auto deadline = options_.clock->steadyNow() + wait;
        while (!stopped_ && !pendingForeground_ && options_.clock->steadyNow() < deadline) {
            options_.clock->waitUntil(lock, wake_, deadline);
        }
    }
}

}  // namespace vccore
