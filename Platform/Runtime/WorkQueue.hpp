#pragma once

#include "Runtime/Clock.hpp"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace runtime::detail {

// The engine behind SerialQueue and MainQueue: one thread that runs work items
// one at a time in deadline order, items with equal deadlines in the order they
// were queued. In manual mode the thread runs nothing and `drain()` runs due
// items on the calling thread instead.
class WorkQueue {
public:
    WorkQueue(std::shared_ptr<Clock> clock, bool manual);
    // Drops the items still queued and waits for the running one, unless it is
    // called from that item, in which case the thread ends once it returns.
    ~WorkQueue();

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void enqueue(Clock::Duration delay, std::function<void()> work);

    // Runs `fn` on the queue and waits for its result (or exception); runs it
    // inline when already on the queue, which would otherwise deadlock.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent()) {
            return fn();
        }
        std::packaged_task<R()> task(std::forward<F>(fn));
        auto result = task.get_future();
        auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
        enqueue(Clock::Duration::zero(), [shared] { (*shared)(); });
        return result.get();
    }

    bool isCurrent() const;

    void setManual(bool manual);
    void setClock(std::shared_ptr<Clock> clock);
    std::size_t drain();

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace runtime::detail
