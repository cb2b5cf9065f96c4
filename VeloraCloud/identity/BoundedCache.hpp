#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vc {

// How much an in-memory cache keeps, as the platform's cache is bounded: by
// the number of entries and by the sum of their costs (the caller's measure,
// here bytes). Zero means no bound.
struct CacheLimits {
    std::size_t countLimit = 0;
    std::size_t totalCostLimit = 0;
};

// An in-memory cache that forgets its least recently used entries once either
// limit is passed; an entry that alone costs more than the cost limit is not
// kept. Thread-safe; values are copied in and out under its lock.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class BoundedCache {
public:
    explicit BoundedCache(CacheLimits limits) : limits_(limits) {}

    std::optional<Value> get(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->value;
    }

    void set(const Key& key, Value value, std::size_t cost) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
        if (limits_.totalCostLimit != 0 && cost > limits_.totalCostLimit) return;
        entries_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, entries_.begin());
        totalCost_ += cost;
        evictLocked();
    }

    void remove(const Key& key) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
    }

    void removeAll() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    // New limits apply at once.
    void setLimits(CacheLimits limits) {
        std::lock_guard lock(mutex_);
        limits_ = limits;
        evictLocked();
    }

    CacheLimits limits() const {
        std::lock_guard lock(mutex_);
        return limits_;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    using Entries = std::list<Entry>;

    void eraseLocked(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return;
        totalCost_ -= found->second->cost;
        entries_.erase(found->second);
        index_.erase(found);
    }

    void evictLocked() {
        while (!entries_.empty() && ((limits_.countLimit != 0 && entries_.size() > limits_.countLimit) ||
                                     (limits_.totalCostLimit != 0 && totalCost_ > limits_.totalCostLimit))) {
            eraseLocked(entries_.back().key);
        }
    }

    mutable std::mutex mutex_;
    CacheLimits limits_;
    Entries entries_;
    std::unordered_map<Key, typename Entries::iterator, Hash> index_;
    std::size_t totalCost_ = 0;
};

}  // namespace vc
