/*
 * Re-runs watched queries on one background thread and hands the results to subscribers. Commits
 * arrive through tablesChanged, which marks watches under the mutex; run then picks one and either
 * reads ahead or refreshes it. Queries and handlers run with the mutex released, and the
 * delivering flag tells cancel that a query or callback is still under way. A shared_ptr must own
 * the hub before start, since the thread takes a reference to it.
 */
#include "PowerSync/WatchHub.hpp"

#include <algorithm>
#include <utility>

#include "Foundation/Error.hpp"

namespace powersync {

namespace {
constexpr const char* kTag = "PowerSync/Watch";
}

WatchHub::WatchHub(std::chrono::milliseconds throttle, std::shared_ptr<Logger> logger)
    : throttle_(throttle), logger_(std::move(logger)) {}

WatchHub::~WatchHub() {
    // The last reference may be dropped on the watch thread, which cannot join itself, and
    // destroying a joinable std::thread would terminate the program.
    if (thread_.joinable()) thread_.detach();
}

void WatchHub::start() {
    // run() takes this mutex first, so it cannot reach a callback before threadId_ is set.
    std::lock_guard lock(mutex_);
    // The thread keeps the hub alive, so the database may even be destroyed
    // from inside a watch callback.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
    threadId_ = thread_.get_id();
}

WatchSubscription WatchHub::add(std::set<std::string> tables, WatchHandlers handlers) {
    auto watch = std::make_shared<Watch>();
    watch->tables = std::move(tables);
    watch->handlers = std::move(handlers);
    watch->due = Clock::now();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw SqliteError("database is closed", 21);
        watches_.push_back(watch);
    }
    changed_.notify_all();
    // Held weakly, so a subscription does not keep the hub alive, and cancelling after the hub is
    // gone does nothing.
    std::weak_ptr<WatchHub> hub = weak_from_this();
    return WatchSubscription([hub, watch] {
        if (auto strong = hub.lock()) strong->cancel(watch);
    });
}

void WatchHub::tablesChanged(const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    bool marked = false;
    {
        std::lock_guard lock(mutex_);
        auto due = Clock::now() + throttle_;
        for (auto& watch : watches_) {
            if (watch->cancelled) continue;
            bool reads = std::any_of(tables.begin(), tables.end(),
                                     [&](const std::string& table) { return watch->tables.contains(table); });
            if (!reads) continue;
            // A result read ahead before this commit no longer stands.
            ++watch->changes;
            // An earlier due time stands, so steady commits cannot postpone a refresh: with a 100
            // ms throttle, commits at 0 and 60 ms share the one at 100 ms.
            if (!watch->due) {
                watch->due = due;
                watch->wantsReadAhead = true;
                marked = true;
            }
        }
    }
    if (marked) changed_.notify_all();
}

void WatchHub::cancel(const std::shared_ptr<Watch>& watch) {
    std::unique_lock lock(mutex_);
    watch->cancelled = true;
    remove(watch);
    // The watch thread itself clears delivering, so waiting here from inside a callback would
    // never end.
    if (std::this_thread::get_id() != threadId_) {
        changed_.wait(lock, [&] { return !watch->delivering; });
    }
}

void WatchHub::remove(const std::shared_ptr<Watch>& watch) {
    watches_.erase(std::remove(watches_.begin(), watches_.end(), watch), watches_.end());
}

void WatchHub::stop() {
    std::vector<std::shared_ptr<Watch>> ended;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        // Taken out under the lock so that the onEnd calls below run without it.
        ended.swap(watches_);
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == threadId_) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    for (auto& watch : ended) {
        if (watch->handlers.onEnd) watch->handlers.onEnd();
    }
}

void WatchHub::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::shared_ptr<Watch> next;
        std::shared_ptr<Watch> ahead;
        for (auto& watch : watches_) {
            if (watch->due && (!next || *watch->due < *next->due)) next = watch;
            if (watch->due && watch->wantsReadAhead && !ahead) ahead = watch;
        }
        // A refresh that is due goes before reading ahead; the thread sleeps only when there is
        // neither.
        if (next && *next->due <= Clock::now()) {
            refresh(next, lock);
        } else if (ahead) {
            readAhead(ahead, lock);
        } else if (!next) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, *next->due);
        }
    }
}

// Runs the query as refresh would, but keeps what it gives for the refresh.
// A failing read is left to the refresh, which reads again and reports.
void WatchHub::readAhead(const std::shared_ptr<Watch>& watch, std::unique_lock<std::mutex>& lock) {
    watch->wantsReadAhead = false;
    watch->delivering = true;
    // A commit during the query raises changes past this number, say from 3 to 4, and refresh then
    // drops the result.
    const std::uint64_t changesBefore = watch->changes;
    lock.unlock();

    std::function<void()> deliver;
    try {
        deliver = watch->handlers.query();
    } catch (...) {
    }

    lock.lock();
    if (deliver && !watch->cancelled) {
        watch->readAhead = std::move(deliver);
        watch->readAheadAt = changesBefore;
    }
    watch->delivering = false;
    changed_.notify_all();
}

void WatchHub::refresh(const std::shared_ptr<Watch>& watch, std::unique_lock<std::mutex>& lock) {
    // Cleared before the query, so a commit that lands while it runs schedules another refresh.
    watch->due.reset();
    watch->wantsReadAhead = false;
    std::function<void()> deliver = std::exchange(watch->readAhead, nullptr);
    std::function<void()> outdated;
    if (watch->readAheadAt != watch->changes) outdated = std::exchange(deliver, nullptr);
    watch->delivering = true;
    lock.unlock();
    // Destroys the stale result, with whatever it captured, outside the mutex.
    outdated = nullptr;

    std::exception_ptr failure;
    if (!deliver) {
        try {
            deliver = watch->handlers.query();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    lock.lock();
    bool live = !watch->cancelled && !stopping_;
    // Removed before onError, so a failed watch is neither run again nor given onEnd by stop().
    if (failure && live) remove(watch);
    lock.unlock();

    if (live && failure) {
        if (watch->handlers.onError) {
            try {
                watch->handlers.onError(failure);
            } catch (...) {
                if (logger_) logger_->log(LogSeverity::error, kTag, "a watch error handler threw");
            }
        } else if (logger_) {
            logger_->log(LogSeverity::error, kTag, "watch ended: " + foundation::describe(failure));
        }
    } else if (live) {
        try {
            deliver();
        } catch (...) {
            if (logger_) {
                logger_->log(LogSeverity::error, kTag,
                             "a watch subscriber threw: " + foundation::describe(std::current_exception()));
            }
        }
    }

    lock.lock();
    // Cleared only after the callback has returned, which is what cancel() on another thread waits
    // for.
    watch->delivering = false;
    changed_.notify_all();
}

}  // namespace powersync
