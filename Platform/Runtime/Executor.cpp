#include "Runtime/Executor.hpp"

#include <system_error>
#include <thread>

namespace runtime {
namespace {

void runWork(const std::function<void()>& work) noexcept { work(); }

}  // namespace

Executor::Executor(Options options) : options_(options) {}

Executor::~Executor() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    workAvailable_.notify_all();
    allThreadsEnded_.wait(lock, [&] { return threads_ == 0; });
}

Executor& Executor::shared() {
    static auto* executor = new Executor();
    return *executor;
}

void Executor::submit(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Each idle thread takes one queued item; anything beyond that would wait
    // behind busy (possibly blocked) threads, so it gets a thread of its own.
    if (queue_.size() > idle_ && threads_ < options_.maxThreads) {
        try {
            std::thread(&Executor::workerLoop, this).detach();
            ++threads_;
        } catch (const std::system_error&) {
            if (threads_ == 0) {
                queue_.pop_back();
                throw;
            }
            // The existing threads will get to it.
        }
    }
    workAvailable_.notify_one();
}

std::size_t Executor::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void Executor::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            runWork(work);
            work = nullptr;  // captured state is released outside the lock
            lock.lock();
            continue;
        }
        if (stopping_) {
            break;
        }
        ++idle_;
        const bool woken = workAvailable_.wait_for(lock, options_.idleTimeout,
                                                   [&] { return !queue_.empty() || stopping_; });
        --idle_;
        if (!woken) {
            break;
        }
    }
    if (--threads_ == 0) {
        allThreadsEnded_.notify_all();
    }
}

}  // namespace runtime
