#pragma once

#include "Runtime/Clock.hpp"
#include "Runtime/WorkQueue.hpp"

#include <functional>
#include <memory>
#include <string>

namespace runtime {

// A serial queue with its own thread: work runs one item at a time, in the
// order of the items' deadlines; items due at the same time run in the order
// they were queued. Delays are measured on the queue's clock.
class SerialQueue {
public:
    explicit SerialQueue(std::string label, std::shared_ptr<Clock> clock = Clock::system());
    // Work still queued is dropped; work that is running finishes first
    // (unless the queue is destroyed from its own work item).
    ~SerialQueue() = default;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> work) { queue_.enqueue(Clock::Duration::zero(), std::move(work)); }
    void asyncAfter(Clock::Duration delay, std::function<void()> work) { queue_.enqueue(delay, std::move(work)); }

    // Runs `fn` on the queue and returns its result; inline when called on it.
    template <typename F>
    auto sync(F&& fn) {
        return queue_.sync(std::forward<F>(fn));
    }

    // True while the calling thread runs this queue's work.
    bool isCurrent() const { return queue_.isCurrent(); }

private:
    std::string label_;
    detail::WorkQueue queue_;
};

}  // namespace runtime
