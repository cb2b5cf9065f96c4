#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "Runtime/MainQueue.hpp"

namespace vctest {

// Runs the main queue on the test's thread for the test's lifetime, so a
// test decides when posted results land.
class ManualMainQueue {
public:
    ManualMainQueue() { runtime::MainQueue::shared().setManualPumpingForTesting(true); }
    ~ManualMainQueue() {
        runtime::MainQueue::shared().drainForTesting();
        runtime::MainQueue::shared().setManualPumpingForTesting(false);
    }
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    // Drains the main queue until `condition` holds, for at most `bound`:
    // work on the shared pool posts its results at a time of its own.
    static bool pumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (true) {
            runtime::MainQueue::shared().drainForTesting();
            if (condition()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

}  // namespace vctest
