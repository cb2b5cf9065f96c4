#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Combine/AnyPublisher.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/SerialQueue.hpp"

namespace vc {

// A no-value signal sent on a serial queue of its own, a fixed delay after
// each request. Requests are never folded together: n requests give n
// signals, in the order of the requests. Signals still pending when the
// object goes are dropped.
class UpdateSignal {
public:
    static constexpr runtime::Clock::Duration defaultDelay = std::chrono::milliseconds(50);

    UpdateSignal(std::string queueLabel, std::shared_ptr<runtime::Clock> clock, runtime::Clock::Duration delay);

    UpdateSignal(const UpdateSignal&) = delete;
    UpdateSignal& operator=(const UpdateSignal&) = delete;

    void schedule();

    // Every subscriber sees every signal sent after it subscribed, on queue().
    combine::AnyPublisher<combine::Void> publisher() const { return subject_.eraseToAnyPublisher(); }

    runtime::SerialQueue& queue() { return queue_; }

private:
    combine::PassthroughSubject<combine::Void> subject_;
    runtime::Clock::Duration delay_;
    // Declared last, so it goes first: pending signals are dropped and a
    // running one finishes before the subject is destroyed.
    runtime::SerialQueue queue_;
};

}  // namespace vc
