/*
 * Runs queued items one at a time, ordered by deadline, either on the queue's own thread or on
 * whichever thread calls drain(). Both sides work on one State under its mutex, and each change to
 * it notifies the condition variable so that a waiting thread looks again at mode, clock and first
 * item. Items run with the mutex released, so they may queue more work.
 */
#include "Runtime/WorkQueue.hpp"

#include <condition_variable>
#include <mutex>

namespace runtime::detail {

struct WorkQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Clock> clock;
    std::map<std::pair<Clock::SteadyTime, std::uint64_t>, std::function<void()>> items;
    std::uint64_t nextSequence = 0;
    bool manual;
    bool stopping = false;
};

namespace {

// The State whose work this thread is running; isCurrent compares against it, which lets sync run
// inline instead of waiting for itself.
thread_local const void* currentQueue = nullptr;

// Work items cannot report failure to anyone; an escaping exception is a bug
// and ends the process, as it would on a plain thread.
void runItem(const std::function<void()>& work) noexcept { work(); }

class CurrentQueueScope {
public:
    // The previous value is restored on exit, so draining one queue from inside another's item
    // leaves the outer mark intact.
    explicit CurrentQueueScope(const void* queue) : previous_(currentQueue) { currentQueue = queue; }
    ~CurrentQueueScope() { currentQueue = previous_; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

private:
    const void* previous_;
};

}  // namespace

WorkQueue::WorkQueue(std::shared_ptr<Clock> clock, bool manual) : state_(std::make_shared<State>()) {
    state_->clock = std::move(clock);
    state_->manual = manual;
    // The thread holds its own reference to the state, so the state outlives a queue destroyed
    // from one of its own items.
    thread_ = std::thread([state = state_] { run(state); });
}

WorkQueue::~WorkQueue() {
    decltype(State::items) dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->items);
    }
    state_->changed.notify_all();
    // The dropped items' captures are released here, outside the lock, since
    // releasing them may call back into queues.
    dropped.clear();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void WorkQueue::enqueue(Clock::Duration delay, std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        const auto deadline = state_->clock->steadyNow() + std::max(delay, Clock::Duration::zero());
        // The sequence number breaks ties: two items due at the same time get (t, 0) and (t, 1),
        // so they run in queue order and neither key collides.
        state_->items.emplace(std::pair(deadline, state_->nextSequence++), std::move(work));
    }
    state_->changed.notify_all();
}

bool WorkQueue::isCurrent() const { return currentQueue == state_.get(); }

void WorkQueue::setManual(bool manual) {
    {
        std::lock_guard lock(state_->mutex);
        state_->manual = manual;
    }
    state_->changed.notify_all();
}

void WorkQueue::setClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(state_->mutex);
        state_->clock = std::move(clock);
    }
    state_->changed.notify_all();
}

std::size_t WorkQueue::drain() {
    CurrentQueueScope scope(state_.get());
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(state_->mutex);
            auto first = state_->items.begin();
            if (first == state_->items.end() || first->first.first > state_->clock->steadyNow()) {
                return ran;
            }
            work = std::move(first->second);
            state_->items.erase(first);
        }
        runItem(work);
        ++ran;
    }
}

void WorkQueue::run(const std::shared_ptr<State>& state) {
    CurrentQueueScope scope(state.get());
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (state->manual || state->items.empty()) {
            state->changed.wait(lock);
            continue;
        }
        auto first = state->items.begin();
        const auto deadline = first->first.first;
        // Holding a reference keeps this clock alive if setClock replaces it during the wait,
        // which releases the mutex.
        auto clock = state->clock;
        if (deadline > clock->steadyNow()) {
            clock->waitUntil(lock, state->changed, deadline);
            continue;
        }
        auto work = std::move(first->second);
        state->items.erase(first);
        lock.unlock();
        runItem(work);
        // Captures are released before the mutex is taken again, because their destructors may
        // call into this queue.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace runtime::detail
