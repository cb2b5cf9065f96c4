#include "Runtime/Timer.hpp"

#include <condition_variable>
#include <stdexcept>

namespace runtime {

struct Timer::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool valid = true;
    Clock::Duration interval;
    std::function<void()> action;
    std::shared_ptr<Clock> clock;
};

namespace {

// A timer's action has no one to report to; an escaping exception is a bug.
void runAction(const std::function<void()>& action) noexcept { action(); }

}  // namespace

Timer::Timer(Clock::Duration interval, std::function<void()> action, std::shared_ptr<Clock> clock)
    : interval_(interval), state_(std::make_shared<State>()) {
    if (interval <= Clock::Duration::zero()) {
        throw std::invalid_argument("Timer interval must be positive");
    }
    state_->interval = interval;
    state_->action = std::move(action);
    state_->clock = std::move(clock);
    // The thread shares the state, so it stays valid after a timer destroyed
    // from inside its own action has let the thread go.
    thread_ = std::thread([state = state_, next = state_->clock->steadyNow() + interval]() mutable {
        std::unique_lock lock(state->mutex);
        while (state->valid) {
            const auto now = state->clock->steadyNow();
            if (now < next) {
                state->clock->waitUntil(lock, state->changed, next);
                continue;
            }
            // The next tick is the first one after this one was due to start;
            // an action that outlasts it gets one late tick, not a burst.
            next += ((now - next) / state->interval + 1) * state->interval;
            lock.unlock();
            runAction(state->action);
            lock.lock();
        }
    });
    threadId_ = thread_.get_id();
}

Timer::~Timer() {
    invalidate();
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) {
        thread_.detach();
    }
}

void Timer::invalidate() {
    {
        std::lock_guard lock(state_->mutex);
        state_->valid = false;
    }
    state_->changed.notify_all();
    if (std::this_thread::get_id() == threadId_) {
        return;
    }
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool Timer::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->valid;
}

}  // namespace runtime
