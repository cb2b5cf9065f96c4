#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace powersync {

// Owns one running watch; the watch stops when the subscription is cancelled
// or destroyed. Cancelling from inside the watch's own callback is safe. From
// any other thread, cancel() waits for a callback that is running to return,
// so once it returns no callback of this watch runs or will run.
class WatchSubscription {
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~WatchSubscription() { cancel(); }

    WatchSubscription(WatchSubscription&& other) noexcept : cancel_(other.take()) {}
    WatchSubscription& operator=(WatchSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = other.take();
        }
        return *this;
    }
    WatchSubscription(const WatchSubscription&) = delete;
    WatchSubscription& operator=(const WatchSubscription&) = delete;

    void cancel() {
        if (auto cancel = take()) cancel();
    }
    bool isActive() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(cancel_);
    }

private:
    std::function<void()> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(cancel_, nullptr);
    }

    mutable std::mutex mutex_;
    std::function<void()> cancel_;
};

}  // namespace powersync
