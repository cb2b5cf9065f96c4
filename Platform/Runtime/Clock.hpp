#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace runtime {

// The seam for time. Wall time (`now()`) is what dates and token expiries are
// compared with; steady time (`steadyNow()`) is what delays, timers and sleeps
// are measured in. Everything that waits does so through `waitUntil`, so a
// manual clock can wake it when the test moves time on.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using SystemTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual SystemTime now() const = 0;
    virtual SteadyTime steadyNow() const = 0;

    // Blocks on `cv` (with `lock` held on entry and on return, released while
    // blocked) until it is notified, the clock reaches `deadline`, or a
    // spurious wakeup. Callers re-check their own condition in a loop.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           SteadyTime deadline) const = 0;

    // The real clock of the process.
    static const std::shared_ptr<Clock>& system();
};

}  // namespace runtime
