#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PowerSync/Logger.hpp"
#include "PowerSync/Queries.hpp"

namespace powersync {

// Internal to the database: the watches and the one thread that re-runs
// them. A commit marks every watch that reads a changed table as due one
// throttle interval later; commits before that join the same refresh.
//
// While nothing is due, the thread reads ahead: it runs the query of a watch
// that waits out its interval at once, and when no commit touches the
// watch's tables before the watch is due, that result is the one delivered,
// at the due time as always. So on a big table the throttle, not the
// throttle plus the query, is what a subscriber waits.
class WatchHub : public std::enable_shared_from_this<WatchHub> {
public:
    using Clock = std::chrono::steady_clock;

    WatchHub(std::chrono::milliseconds throttle, std::shared_ptr<Logger> logger);
    ~WatchHub();

    void start();
    // Registers a watch that is due at once (its first result).
    WatchSubscription add(std::set<std::string> tables, WatchHandlers handlers);
    void tablesChanged(const std::vector<std::string>& tables);
    // Ends every watch (each gets onEnd) and the thread; waits for a refresh
    // that is running unless called from the watch thread itself.
    void stop();

private:
    struct Watch {
        std::set<std::string> tables;
        WatchHandlers handlers;
        std::optional<Clock::time_point> due;
        bool cancelled = false;
        bool delivering = false;
        // Counts the commits that touched the watch's tables.
        std::uint64_t changes = 0;
        // A result read ahead while the watch waited out its interval, and
        // `changes` when that read began.
        std::function<void()> readAhead;
        std::uint64_t readAheadAt = 0;
        bool wantsReadAhead = false;
    };

    void run();
    void readAhead(const std::shared_ptr<Watch>& watch, std::unique_lock<std::mutex>& lock);
    void refresh(const std::shared_ptr<Watch>& watch, std::unique_lock<std::mutex>& lock);
    void cancel(const std::shared_ptr<Watch>& watch);
    void remove(const std::shared_ptr<Watch>& watch);

    const std::chrono::milliseconds throttle_;
    const std::shared_ptr<Logger> logger_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Watch>> watches_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace powersync
