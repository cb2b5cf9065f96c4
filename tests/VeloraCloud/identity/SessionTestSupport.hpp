#pragma once

#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/ManualClock.hpp"
#include "Supabase/Session.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCore/VCSession.hpp"
#include "support/EventRecorder.hpp"
#include "support/Gate.hpp"

namespace sessiontest {

using Seconds = std::chrono::duration<double>;

inline double secondsSince1970(runtime::Clock::SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// An access token whose "exp" lies `secondsLeft` after `now`; `name` tells
// tokens apart.
inline std::string tokenExpiringIn(double now, double secondsLeft, const std::string& name) {
    return vccoretest::token({{"exp", now + secondsLeft}, {"sub", name}});
}

inline vccore::VCSession sessionExpiringIn(double now, double secondsLeft, const std::string& name) {
    return {tokenExpiringIn(now, secondsLeft, name), "refresh-" + name};
}

// A backend client session; `expiresAt` may be fractional in the test's mind,
// but the client keeps whole seconds.
inline supabase::Session nativeSession(std::int64_t expiresAt, const std::string& name) {
    supabase::Session session;
    session.accessToken = vccoretest::token({{"exp", expiresAt}, {"sub", name}});
    session.refreshToken = "refresh-" + name;
    session.expiresAt = expiresAt;
    return session;
}

// Moves on by `step` at every reading, so two readings in a row differ.
class SteppingClock final : public runtime::Clock {
public:
    SteppingClock(SystemTime start, Duration step) : next_(start), step_(step) {}

    SystemTime now() const override {
        std::lock_guard lock(mutex_);
        auto reading = next_;
        next_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step_);
        return reading;
    }
    SteadyTime steadyNow() const override { return SteadyTime{}; }
    void waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, SteadyTime) const override {}

private:
    mutable std::mutex mutex_;
    mutable SystemTime next_;
    Duration step_;
};

using vctest::EventRecorder;

// A monotonic source of order stamps shared by the threads of one test.
class Stamps {
public:
    std::uint64_t next() { return counter_.fetch_add(1) + 1; }

private:
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace sessiontest

namespace sessiontest {

using vctest::Gate;

// Waits for a condition that other threads make true; fails the test
// instead of hanging when it does not come within the bound.
template <typename Condition>
void waitUntil(Condition condition, std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "a condition the test waits for was not reached in time";
            throw std::runtime_error("condition not reached in time");
        }
        std::this_thread::yield();
    }
}

}  // namespace sessiontest
