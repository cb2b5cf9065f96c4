/*
 * Builds the queue and its thread on first use, with the system clock.
 */
#include "Runtime/MainQueue.hpp"

namespace runtime {

MainQueue::MainQueue() : queue_(Clock::system(), false) {}

MainQueue& MainQueue::shared() {
    static auto* queue = new MainQueue();
    return *queue;
}

}  // namespace runtime
