#pragma once

#include "Runtime/Clock.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace runtime {

// A repeating timer on its own thread: `action` runs every `interval` of the
// clock's steady time, first one interval after construction. Ticks missed
// while the action ran long (or while a manual clock jumped) are skipped, not
// run in a burst.
class Timer {
public:
    // Throws std::invalid_argument when `interval` is not positive.
    Timer(Clock::Duration interval, std::function<void()> action,
          std::shared_ptr<Clock> clock = Clock::system());
    // Invalidates the timer.
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer. Called from any other thread, it returns once a running
    // action has finished, and the action never runs again. Called from the
    // action itself, the current run is the last.
    void invalidate();
    bool isValid() const;

    Clock::Duration interval() const { return interval_; }

private:
    struct State;

    const Clock::Duration interval_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
    std::mutex joinMutex_;
};

}  // namespace runtime
