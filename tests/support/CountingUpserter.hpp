#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "VeloraCloud/identity/DeviceUpserting.hpp"

namespace vctest {

// A device upserter that only counts its calls and lets a test wait for the
// n-th one.
class CountingUpserter : public vc::DeviceUpserting {
public:
    void upsert() override {
        std::lock_guard lock(mutex_);
        ++calls_;
        changed_.notify_all();
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool waitForCalls(int count, std::chrono::seconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return calls_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
};

}  // namespace vctest
