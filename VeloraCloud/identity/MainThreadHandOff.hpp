#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vc {

// Runs work on the main thread for a caller off it that must wait for the
// work, while the main thread may itself be blocked waiting for that caller:
// a host may call enforce() on its main thread, directly or from an observer
// of the very notification being posted. A main thread that waits through
// waitOnMainThread() runs handed-off work meanwhile, and a caller stops
// waiting once its work, running, has put the main thread into such a wait.
class MainThreadHandOff {
public:
    static MainThreadHandOff& shared();

    // On the main thread: runs `work` at once. Elsewhere: queues it on the
    // main queue and offers it to a main thread that waits (whichever takes
    // it first runs it, once), and returns once it has returned, or once the
    // main thread, inside it, waits through waitOnMainThread().
    void runOnMainThread(std::function<void()> work);

    // On the main thread: returns once `ready()` holds, running handed-off
    // work meanwhile. `ready` is called with no lock of this class held;
    // whatever makes it hold must then call wakeMainThread().
    void waitOnMainThread(const std::function<bool()>& ready);
    void wakeMainThread();

private:
    struct Work {
        std::function<void()> body;
        bool claimed = false;
        bool done = false;
        // Main-thread waits open when it started: one more means it waits itself.
        std::size_t waitsAtStart = 0;
    };

    void run(const std::shared_ptr<Work>& work);
    void runOfferedWork();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Work>> offered_;
    std::size_t mainThreadWaits_ = 0;
    bool mainThreadSignaled_ = false;
};

}  // namespace vc
