/*
 * Pairs a label with a work queue that runs its own thread.
 */
#include "Runtime/SerialQueue.hpp"

namespace runtime {

SerialQueue::SerialQueue(std::string label, std::shared_ptr<Clock> clock)
    : label_(std::move(label)), queue_(std::move(clock), false) {}

}  // namespace runtime
