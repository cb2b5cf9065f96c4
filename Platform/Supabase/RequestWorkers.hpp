#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace supabase {

// Threads kept for requests that must run to their end whoever waits for
// them (internal). A job goes to an idle worker, or to a new one when all are
// busy, so jobs never wait for each other; a worker that finished waits for
// the next job instead of ending, which spares each job a thread's start.
// stop() (and the destructor) runs every job handed over to its end and
// joins the workers.
class RequestWorkers {
public:
    // Does the work and returns what tells its waiters it is done. The worker
    // counts as idle before that runs, so a waiter that hands over the next
    // job at once finds this worker free rather than starting another.
    using Job = std::function<std::function<void()>()>;

    RequestWorkers() = default;
    ~RequestWorkers() { stop(); }
    RequestWorkers(const RequestWorkers&) = delete;
    RequestWorkers& operator=(const RequestWorkers&) = delete;

    // `job` and what it returns must not throw. Throws std::system_error when
    // no thread can be started for it (nothing is then kept of it).
    void run(Job job);
    void stop();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace supabase
