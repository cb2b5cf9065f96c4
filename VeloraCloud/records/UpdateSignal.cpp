/*
 * Turns each request into a delayed block on the owned queue; its bare `this` relies on the queue
 * being destroyed first.
 */
#include "VeloraCloud/records/UpdateSignal.hpp"

#include <utility>

namespace vc {

UpdateSignal::UpdateSignal(std::string queueLabel, std::shared_ptr<runtime::Clock> clock,
                           runtime::Clock::Duration delay)
    : delay_(delay), queue_(std::move(queueLabel), std::move(clock)) {}

void UpdateSignal::schedule() {
    queue_.asyncAfter(delay_, [this] { subject_.send(); });
}

}  // namespace vc
