/*
 * Values live in a map, while switches and a gate let tests provoke failures and overlapping
 * reads. A read notes its start, passes the gate, looks up the value under the data lock and is
 * recorded before it returns or throws. The gate has a mutex of its own, so a held read does not
 * stop writes, removals or peeks.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Error.hpp"
#include "Runtime/Clock.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"

namespace vctest {

// An in-memory store whose operations can be made to fail, to lose writes or
// to ignore removals, and which records when each read began and ended.
template <typename T>
class ScriptedStore final : public vc::ValueStoring<T> {
public:
    struct Read {
        runtime::Clock::SteadyTime start;
        runtime::Clock::SteadyTime end;
    };

    static foundation::NSError failure() { return foundation::NSError("ScriptedStore", 7, "The disk is full."); }

    explicit ScriptedStore(std::shared_ptr<runtime::Clock> clock = runtime::Clock::system()) : clock_(std::move(clock)) {}

    std::atomic<bool> failReads{false};
    std::atomic<bool> failWrites{false};
    std::atomic<bool> loseWrites{false};
    std::atomic<bool> ignoreRemovals{false};

    std::optional<T> object(const std::string& key) const override {
        // Taken before the gate, so time spent held counts as part of the read.
        const auto start = clock_->steadyNow();
        waitWhileHeld();
        std::unique_lock lock(mutex_);
        std::optional<T> value;
        // The switch is read once, so a test flipping it midway cannot make the lookup and the
        // throw disagree.
        const bool fails = failReads;
        if (!fails) {
            if (auto found = values_.find(key); found != values_.end()) {
                value = found->second;
            }
        }
        // Failed reads are recorded too, before the throw, so waitForReads() counts them.
        reads_.push_back({start, clock_->steadyNow()});
        readsChanged_.notify_all();
        if (fails) {
            throw failure();
        }
        return value;
    }

    void set(const T& value, const std::string& key) override {
        std::lock_guard lock(mutex_);
        // Counted before the outcome is decided: writes that fail or get lost still count as
        // attempts.
        ++writes_;
        if (failWrites) {
            throw failure();
        }
        if (!loseWrites) {
            values_[key] = value;
        }
    }

    void removeObject(const std::string& key) override {
        std::lock_guard lock(mutex_);
        // Removals fail with the same switch as writes, but do not add to writes().
        if (failWrites) {
            throw failure();
        }
        if (!ignoreRemovals) {
            values_.erase(key);
        }
    }

    // Puts a value in place without counting a write.
    void preset(const std::string& key, const T& value) {
        std::lock_guard lock(mutex_);
        values_[key] = value;
    }
    // Bypasses the gate and the failure switches and is not recorded as a read, so it shows what
    // is really stored.
    std::optional<T> peek(const std::string& key) const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        return found == values_.end() ? std::nullopt : std::optional<T>(found->second);
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<Read> reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // Counts all reads since construction, not since this call, and has no timeout: if too few
    // reads happen, the test hangs here.
    void waitForReads(std::size_t count) const {
        std::unique_lock lock(mutex_);
        readsChanged_.wait(lock, [&] { return reads_.size() >= count; });
    }

    // While held, reads block at their start until release(); waitForBlockedRead()
    // returns once a read is blocked there.
    void hold() {
        std::lock_guard lock(gateMutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(gateMutex_);
        held_ = false;
        gateChanged_.notify_all();
    }
    void waitForBlockedRead() const {
        std::unique_lock lock(gateMutex_);
        gateChanged_.wait(lock, [&] { return blocked_ > 0; });
    }

private:
    void waitWhileHeld() const {
        std::unique_lock lock(gateMutex_);
        // With the gate open, the wait below returns without giving up the lock, so no other
        // thread sees this brief increment. With it closed, the wait releases the lock and
        // waitForBlockedRead() can see the count.
        ++blocked_;
        gateChanged_.notify_all();
        gateChanged_.wait(lock, [&] { return !held_; });
        --blocked_;
    }

    std::shared_ptr<runtime::Clock> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, T> values_;
    int writes_ = 0;
    mutable std::vector<Read> reads_;
    mutable std::condition_variable readsChanged_;

    mutable std::mutex gateMutex_;
    mutable std::condition_variable gateChanged_;
    bool held_ = false;
    mutable int blocked_ = 0;
};

}  // namespace vctest
