/*
 * Blocks on a condition variable that either the clock or a stop request wakes.
 */
#include "Runtime/Sleep.hpp"

#include "Runtime/CancellationError.hpp"

namespace runtime {

void sleepFor(Clock::Duration duration, std::stop_token token, const std::shared_ptr<Clock>& clock) {
    checkCancellation(token);
    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false;
    const auto deadline = clock->steadyNow() + duration;
    // If the stop comes before this registration, the callback runs at once on this thread, so the
    // mutex must not be locked yet.
    std::stop_callback onStop(token, [&] {
        std::lock_guard lock(mutex);
        stopped = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!stopped && clock->steadyNow() < deadline) {
        clock->waitUntil(lock, cv, deadline);
    }
    if (stopped) {
        throw CancellationError();
    }
}

}  // namespace runtime
