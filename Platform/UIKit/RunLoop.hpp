#pragma once

#include "Runtime/Clock.hpp"

#include <functional>
#include <memory>

namespace uikit {

class Timer;

// The main thread's run loop: its work is runtime::MainQueue's, its time that
// of the clock set here (the system clock unless a test sets a manual one).
// Timers, view animations and presentation completions are all scheduled on
// it, so a test that pumps the main queue and moves its clock drives every
// screen's time. Main thread only, apart from clock().
class RunLoop {
public:
    static RunLoop& main();

    const std::shared_ptr<runtime::Clock>& clock() const { return clock_; }
    runtime::Clock::SteadyTime now() const { return clock_->steadyNow(); }

    // Runs `work` on the main queue after `delay` (zero: after the work
    // already queued).
    void perform(std::function<void()> work, runtime::Clock::Duration delay = runtime::Clock::Duration::zero());

    // Points the run loop and the main queue at `clock` and makes the calling
    // thread pump the main queue (runtime::MainQueue::drainForTesting); the
    // system clock and the queue's own thread are put back by
    // resetForTesting.
    void setClockForTesting(std::shared_ptr<runtime::Clock> clock);
    void resetForTesting();

private:
    RunLoop();

    std::shared_ptr<runtime::Clock> clock_;
};

// A timer on the main run loop. The run loop keeps a scheduled timer alive
// until it is invalidated (so its owner must invalidate it when it goes, as
// with Foundation's timers); a repeating timer fires every `interval` after
// it was scheduled, skipping ticks that the loop was too busy to run.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // Throws std::invalid_argument when `interval` is not positive.
    static std::shared_ptr<Timer> scheduledTimer(runtime::Clock::Duration interval, bool repeats, Block block);

    void invalidate();
    bool isValid() const { return valid_; }
    runtime::Clock::Duration timeInterval() const { return interval_; }

    // Runs the block now, as a tick would; a one-shot timer is then invalid.
    void fire();

    Timer(runtime::Clock::Duration interval, bool repeats, Block block);

private:
    void scheduleNext();

    const runtime::Clock::Duration interval_;
    const bool repeats_;
    Block block_;
    bool valid_ = true;
    runtime::Clock::SteadyTime nextFire_;
};

}  // namespace uikit
