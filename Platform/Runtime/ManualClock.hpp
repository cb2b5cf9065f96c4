#pragma once

#include "Runtime/Clock.hpp"

#include <vector>

namespace runtime {

// A clock that only moves when told to. `advance` wakes every queue, timer and
// sleep waiting on it so each re-checks its deadline against the new time.
class ManualClock final : public Clock {
public:
    // 2024-01-01T00:00:00Z: a fixed, recognisable wall time for tests.
    static constexpr std::chrono::seconds defaultStart{1704067200};

    explicit ManualClock(SystemTime start = SystemTime{defaultStart});

    SystemTime now() const override;
    SteadyTime steadyNow() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   SteadyTime deadline) const override;

    // Moves both wall and steady time forward by `delta` (negative is ignored).
    void advance(Duration delta);

    // Blocks until at least `count` threads wait on this clock (sleeps, timers,
    // queues holding delayed work), so a test can move time only once what it
    // means to wake is waiting.
    void waitForWaiters(std::size_t count) const;

private:
    struct Waiter;

    mutable std::mutex mutex_;
    SystemTime now_;
    SteadyTime steadyNow_;
    mutable std::vector<std::shared_ptr<Waiter>> waiters_;
    mutable std::condition_variable waitersChanged_;
};

}  // namespace runtime
