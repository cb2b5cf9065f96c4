#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace runtime {

// A thread pool for detached tasks. Tasks here block (HTTP, SQLite, sleeps,
// waiting on other tasks), so the pool never makes queued work wait for a busy
// thread: whenever more work is queued than there are idle threads, it starts
// another thread, up to `maxThreads`. Threads idle for `idleTimeout` retire.
class Executor {
public:
    struct Options {
        std::size_t maxThreads;
        std::chrono::milliseconds idleTimeout;
    };
    static constexpr Options defaultOptions{512, std::chrono::seconds(10)};

    explicit Executor(Options options = defaultOptions);
    // Runs the work still queued, then waits for every thread to end; so it
    // must not be destroyed from one of its own tasks.
    ~Executor();

    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // The process-wide pool; never destroyed, so tasks still running at exit
    // never touch a destroyed pool.
    static Executor& shared();

    // Queues `work`. An exception escaping `work` ends the process, as it would
    // on a plain thread; Task::detached captures exceptions for its handle.
    void submit(std::function<void()> work);

    // Threads currently alive, busy or idle.
    std::size_t threadCount() const;

private:
    void workerLoop();

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable allThreadsEnded_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace runtime
