#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/NotificationCenter.hpp"
#include "Runtime/Clock.hpp"
#include "VeloraCloudCore/ProactiveSessionObserving.hpp"

namespace vccore {

// Posted by the host's app lifecycle when the app returns to the foreground.
inline constexpr char applicationWillEnterForegroundNotification[] = "UIApplicationWillEnterForegroundNotification";

// The default observer. It checks the stored session when started (the app
// has just come to the foreground), after each foreground notification, when
// the session comes within `refreshLeeway` of its expiry, and at least every
// `checkInterval`; a check refreshes when the session's token expires within
// the leeway or its expiry cannot be read. After a failed refresh, or one that
// left the session still due, the next check waits a full `checkInterval`.
// Refresh failures are logged with the error's description (backend errors
// carry no tokens) and not passed on.
class ProactiveSessionObserver : public ProactiveSessionObserving {
public:
    struct Options {
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
        std::chrono::nanoseconds checkInterval = std::chrono::seconds(30);  // at least 1 ms
        std::chrono::nanoseconds refreshLeeway = std::chrono::seconds(60);
        // Null: the default centre.
        foundation::NotificationCenter* notificationCenter = nullptr;
        std::string foregroundNotificationName = applicationWillEnterForegroundNotification;
    };

    ProactiveSessionObserver();
    explicit ProactiveSessionObserver(Options options);

    // Runs until stop(). Only one start() may run at a time.
    void start(GetSession getSession, RefreshSession refreshSession, OnProactiveRefresh onProactiveRefresh,
               foundation::Date lastForegroundRestartDate) override;
    // Makes a running start() return (and a later one return at once).
    void stop();

private:
    foundation::Date now() const;

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::optional<foundation::Date> pendingForeground_;
};

}  // namespace vccore
