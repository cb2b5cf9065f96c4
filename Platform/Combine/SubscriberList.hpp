#pragma once

#include "Combine/Subscriber.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace combine::detail {

// The subscribers of one subject. The list is copied on change and shared by
// senders, so a send takes the lock only to pick up the current list and
// calls the subscribers with no lock held. Keep a snapshot in a variable while
// iterating it: a subscriber may change the list meanwhile.
template <typename Entry>
class SubscriberList {
public:
    using Snapshot = std::shared_ptr<const std::vector<std::shared_ptr<const Entry>>>;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    // Nothing when the list is finished.
    std::optional<std::uint64_t> add(const std::unique_lock<std::mutex>&, std::shared_ptr<const Entry> entry) {
        if (finished_) {
            return std::nullopt;
        }
        auto next = std::make_shared<std::vector<std::shared_ptr<const Entry>>>(*entries_);
        next->push_back(entry);
        ids_.push_back(nextId_);
        entries_ = std::move(next);
        return nextId_++;
    }

    void remove(std::uint64_t id) {
        Snapshot released;  // the removed entry is destroyed outside the lock
        std::lock_guard guard(mutex_);
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (ids_[i] == id) {
                auto next = std::make_shared<std::vector<std::shared_ptr<const Entry>>>(*entries_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
                released = std::exchange(entries_, std::move(next));
                return;
            }
        }
    }

    // The subscribers to deliver to, or nothing once finished.
    Snapshot snapshot(const std::unique_lock<std::mutex>&) const { return finished_ ? empty() : entries_; }
    Snapshot snapshot() const {
        auto guard = lock();
        return snapshot(guard);
    }

    bool finished(const std::unique_lock<std::mutex>&) const { return finished_; }

    // Marks the list finished and hands back the subscribers to complete;
    // nothing when it already was.
    Snapshot finish() {
        std::lock_guard guard(mutex_);
        if (finished_) {
            return empty();
        }
        finished_ = true;
        ids_.clear();
        return std::exchange(entries_, empty());
    }

private:
    static const Snapshot& empty() {
        static const Snapshot& none = *new Snapshot(std::make_shared<const std::vector<std::shared_ptr<const Entry>>>());
        return none;
    }

    mutable std::mutex mutex_;
    Snapshot entries_ = empty();
    std::vector<std::uint64_t> ids_;
    std::uint64_t nextId_ = 1;
    bool finished_ = false;
};

// The cancel action of the subscription `id`. It reaches the list weakly: a
// subscription does not keep its subject alive.
template <typename Entry>
CancelAction removal(const std::shared_ptr<SubscriberList<Entry>>& list, std::uint64_t id) {
    return [weak = std::weak_ptr(list), id] {
        if (auto live = weak.lock()) {
            live->remove(id);
        }
    };
}

}  // namespace combine::detail
