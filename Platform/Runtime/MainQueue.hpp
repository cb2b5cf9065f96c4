#pragma once

#include "Runtime/Clock.hpp"
#include "Runtime/WorkQueue.hpp"

#include <functional>
#include <memory>

namespace runtime {

// The process's main queue: one serial thread for the work that the host's
// user interface would run on its main thread.
//
// Tests switch it to manual pumping: its thread then runs nothing, and
// drainForTesting() runs the due work on the test's own thread, which counts as
// the main thread meanwhile. Drain from one thread only.
class MainQueue {
public:
    // Never destroyed, so work posted during shutdown finds a live queue.
    static MainQueue& shared();

    void async(std::function<void()> work) { queue_.enqueue(Clock::Duration::zero(), std::move(work)); }
    void asyncAfter(Clock::Duration delay, std::function<void()> work) { queue_.enqueue(delay, std::move(work)); }

    // Runs `fn` on the main queue and returns its result; inline when called
    // on it. Under manual pumping it waits until a test drains the queue.
    template <typename F>
    auto sync(F&& fn) {
        return queue_.sync(std::forward<F>(fn));
    }

    // True while the calling thread runs main-queue work.
    static bool isMainThread() { return shared().queue_.isCurrent(); }

    void setManualPumpingForTesting(bool manual) { queue_.setManual(manual); }
    void setClockForTesting(std::shared_ptr<Clock> clock) { queue_.setClock(std::move(clock)); }
    // Runs every item that is due, including items queued meanwhile; returns
    // how many ran.
    std::size_t drainForTesting() { return queue_.drain(); }

private:
    MainQueue();
    ~MainQueue() = default;

    detail::WorkQueue queue_;
};

}  // namespace runtime
