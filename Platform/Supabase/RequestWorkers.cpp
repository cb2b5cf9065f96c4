/*
 * Passes jobs through one mutex-guarded queue to threads looping in work(); jobs and their
 * announcements run unlocked, so they can call run() themselves.
 */
#include "Supabase/RequestWorkers.hpp"

#include <utility>

namespace supabase {

void RequestWorkers::run(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Idle workers not yet woken for earlier jobs count against those jobs.
    if (idle_ >= jobs_.size()) {
        wake_.notify_one();
        return;
    }
    try {
        threads_.emplace_back([this] { work(); });
    } catch (...) {
        // The lock is held since the push, so the last entry is still this job.
        jobs_.pop_back();
        throw;
    }
}

void RequestWorkers::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Joining uses a local list, outside the lock, because workers need mutex_ to finish.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
}

void RequestWorkers::work() {
    std::unique_lock lock(mutex_);
    std::function<void()> announceDone;
    while (true) {
        ++idle_;
        if (announceDone) {
            lock.unlock();
            announceDone();
            announceDone = nullptr;
            lock.lock();
        }
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // Empty here means stopping; jobs still queued are run first.
        if (jobs_.empty()) {
            return;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        announceDone = job();
        // Frees what the job captured before the lock is taken again.
        job = nullptr;
        lock.lock();
    }
}

}  // namespace supabase
