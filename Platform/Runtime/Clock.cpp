#include "Runtime/Clock.hpp"

namespace runtime {
namespace {

class SystemClock final : public Clock {
public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   SteadyTime deadline) const override {
        cv.wait_until(lock, deadline);
    }
};

}  // namespace

const std::shared_ptr<Clock>& Clock::system() {
    // Never destroyed: queues and timers that outlive static destruction may
    // still ask it for the time.
    static const auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

}  // namespace runtime
