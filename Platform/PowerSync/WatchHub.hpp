#pragma once

#include <chrono>
#include <condition_variable>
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
    };

    void run();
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
