#include "Runtime/ManualClock.hpp"

#include <algorithm>

namespace runtime {

// One blocked waitUntil call. `advance` must notify under the waiter's own
// mutex (or the wakeup could fall between the waiter's check and its block),
// but must not hold the clock's mutex while taking it, because a waiter takes
// the clock's mutex while holding its own. `guard` keeps the waiter's mutex and
// condition variable from being used after the waiter has left.
struct ManualClock::Waiter {
    std::mutex guard;
    bool waiting = true;
    std::mutex* mutex;
    std::condition_variable* cv;
};

ManualClock::ManualClock(SystemTime start)
    : now_(start), steadyNow_(SteadyTime{} + std::chrono::hours(1)) {}

Clock::SystemTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::SteadyTime ManualClock::steadyNow() const {
    std::lock_guard lock(mutex_);
    return steadyNow_;
}

void ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            SteadyTime deadline) const {
    auto waiter = std::make_shared<Waiter>();
    waiter->mutex = lock.mutex();
    waiter->cv = &cv;
    {
        std::lock_guard clockLock(mutex_);
        if (steadyNow_ >= deadline) {
            return;
        }
        waiters_.push_back(waiter);
    }
    waitersChanged_.notify_all();
    cv.wait(lock);
    // The caller's mutex is released before the guard is taken: `advance`
    // takes the guard first and the caller's mutex second.
    lock.unlock();
    {
        std::lock_guard guard(waiter->guard);
        waiter->waiting = false;
    }
    {
        std::lock_guard clockLock(mutex_);
        std::erase(waiters_, waiter);
    }
    lock.lock();
}

void ManualClock::waitForWaiters(std::size_t count) const {
    std::unique_lock lock(mutex_);
    waitersChanged_.wait(lock, [&] { return waiters_.size() >= count; });
}

void ManualClock::advance(Duration delta) {
    std::vector<std::shared_ptr<Waiter>> toWake;
    {
        std::lock_guard lock(mutex_);
        if (delta > Duration::zero()) {
            now_ += std::chrono::duration_cast<SystemTime::duration>(delta);
            steadyNow_ += delta;
        }
        toWake = waiters_;
    }
    for (const auto& waiter : toWake) {
        std::lock_guard guard(waiter->guard);
        if (waiter->waiting) {
            std::lock_guard waiterLock(*waiter->mutex);
            waiter->cv->notify_all();
        }
    }
}

}  // namespace runtime
