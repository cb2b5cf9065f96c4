/*
 * Schedules work and timers on the main queue, measuring time with a replaceable clock. A timer
 * queues one tick at a time; each tick holds a shared reference, checks validity and time, fires,
 * then queues the next.
 */
#include "UIKit/RunLoop.hpp"

#include "Runtime/MainQueue.hpp"

#include <stdexcept>
#include <utility>

namespace uikit {

RunLoop::RunLoop() : clock_(runtime::Clock::system()) {}

RunLoop& RunLoop::main() {
    static RunLoop& loop = *new RunLoop();
    return loop;
}

void RunLoop::perform(std::function<void()> work, runtime::Clock::Duration delay) {
    if (delay <= runtime::Clock::Duration::zero()) {
        runtime::MainQueue::shared().async(std::move(work));
    } else {
        runtime::MainQueue::shared().asyncAfter(delay, std::move(work));
    }
}

void RunLoop::setClockForTesting(std::shared_ptr<runtime::Clock> clock) {
    // Copied here because the last statement moves the argument away.
    clock_ = clock;
    runtime::MainQueue::shared().setManualPumpingForTesting(true);
    runtime::MainQueue::shared().setClockForTesting(std::move(clock));
}

void RunLoop::resetForTesting() {
    clock_ = runtime::Clock::system();
    runtime::MainQueue::shared().setClockForTesting(clock_);
    runtime::MainQueue::shared().setManualPumpingForTesting(false);
}

Timer::Timer(runtime::Clock::Duration interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)) {
    // A zero interval would never let the catch-up loop in scheduleNext() end.
    if (interval <= runtime::Clock::Duration::zero()) {
        throw std::invalid_argument("Timer interval must be positive");
    }
    nextFire_ = RunLoop::main().now() + interval;
}

std::shared_ptr<Timer> Timer::scheduledTimer(runtime::Clock::Duration interval, bool repeats, Block block) {
    // The first tick is queued here, not in the constructor, because shared_from_this() needs an
    // existing shared owner.
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
    timer->scheduleNext();
    return timer;
}

void Timer::scheduleNext() {
    // Zero or negative when the tick is already due; perform() then queues it without delay.
    const auto delay = nextFire_ - RunLoop::main().now();
    RunLoop::main().perform(
        [self = shared_from_this()] {
            if (!self->valid_) {
                return;
            }
            const auto now = RunLoop::main().now();
            if (now < self->nextFire_) {
                // Woken early (a queue with another clock); wait the rest.
                self->scheduleNext();
                return;
            }
            // Moves past now before firing, so missed ticks collapse into one: with interval 10,
            // due at 100 and now 135, it fires once and is next due at 140.
            while (self->nextFire_ <= now) {
                self->nextFire_ += self->interval_;
            }
            self->fire();
            if (self->valid_) {
                self->scheduleNext();
            }
        },
        delay);
}

void Timer::fire() {
    if (!valid_) {
        return;
    }
    // Cleared before the block runs, so a nested fire() does nothing, as does a tick still queued
    // after a manual fire().
    if (!repeats_) {
        valid_ = false;
    }
    // The block may invalidate the timer or drop its last owner.
    auto keep = shared_from_this();
    // A copy, because invalidate() called from inside the block empties block_ while it is
    // running.
    Block block = block_;
    block(*this);
    if (!valid_) {
        block_ = nullptr;
    }
}

void Timer::invalidate() {
    valid_ = false;
    // The block's captures go now, not when the queued tick runs.
    block_ = nullptr;
}

}  // namespace uikit
