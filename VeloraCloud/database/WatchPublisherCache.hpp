#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"

namespace vc {

// A live source of T's rows and how to stop it.
template <class T>
struct WatchUpstream {
    combine::AnyPublisher<std::vector<T>> publisher;
    std::function<void()> cancelUpstream;
};

// Lets every watcher of one record type share one live query. The first
// publisher<T>() call creates the upstream through its factory; later calls
// get the same publisher while its entry lives. The entry counts the
// subscriptions to that publisher; when a cancellation brings the count to
// 0 the entry is dropped and the upstream cancelled, and the next call
// creates a new one. Completion of the upstream does not drop the entry, and
// a publisher that is never subscribed to keeps its entry and upstream.
//
// A publisher stays usable after its entry was dropped: a later subscription
// to it joins whatever entry the type has then (creating one through the
// factory it was handed out with when there is none), so it gets a live
// watch and counts towards that entry.
//
// Thread-safe. No lock is held while a factory or a cancel action runs, so
// either may call back into the cache. Own it through a shared_ptr: its
// publishers hold it weakly.
class WatchPublisherCache : public std::enable_shared_from_this<WatchPublisherCache> {
public:
    // The process-wide cache, created on first use.
    static const std::shared_ptr<WatchPublisherCache>& shared();

    // When two first calls for T race, both factories run; the first to
    // finish wins and the other's upstream is cancelled at once. A throwing
    // factory fails the call and leaves no entry.
    template <class T>
    combine::AnyPublisher<std::vector<T>> publisher(const std::function<WatchUpstream<T>()>& create) {
        const std::type_index key(typeid(T));
        {
            std::lock_guard lock(mutex_);
            if (auto found = entries_.find(key); found != entries_.end()) {
                return std::any_cast<combine::AnyPublisher<std::vector<T>>>(found->second.publisher);
            }
        }
        WatchUpstream<T> upstream = create();
        std::optional<combine::AnyPublisher<std::vector<T>>> result;
        {
            std::lock_guard lock(mutex_);
            if (auto found = entries_.find(key); found != entries_.end()) {
                result = std::any_cast<combine::AnyPublisher<std::vector<T>>>(found->second.publisher);
            } else {
                const std::uint64_t entryId = ++lastEntryId_;
                result = counted<T>(std::move(upstream.publisher), key, entryId, create);
                entries_.emplace(key, Entry{entryId, *result, 0, std::move(upstream.cancelUpstream)});
                return *result;
            }
        }
        if (upstream.cancelUpstream) {
            upstream.cancelUpstream();
        }
        return *result;
    }

    // The live subscriptions counted for T; none when T has no entry.
    template <class T>
    std::optional<std::size_t> subscriberCount() const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(std::type_index(typeid(T)));
        if (found == entries_.end()) {
            return std::nullopt;
        }
        return found->second.subscriberCount;
    }

private:
    struct Entry {
        std::uint64_t id;
        std::any publisher;
        std::size_t subscriberCount;
        std::function<void()> cancelUpstream;
    };

    // `upstream` with every subscription counted towards entry `entryId` of
    // `key`, and every cancellation of a counted subscription released. Once
    // that entry is gone its upstream is cancelled, so a subscription then
    // goes to the type's current publisher instead.
    template <class T>
    combine::AnyPublisher<std::vector<T>> counted(combine::AnyPublisher<std::vector<T>> upstream,
                                                  std::type_index key, std::uint64_t entryId,
                                                  std::function<WatchUpstream<T>()> create) {
        std::weak_ptr<WatchPublisherCache> weak = weak_from_this();
        return combine::AnyPublisher<std::vector<T>>(
            [weak, key, entryId, upstream, create](combine::Subscriber<std::vector<T>> subscriber)
                -> combine::CancelAction {
                bool isCounted = false;
                if (auto cache = weak.lock()) {
                    isCounted = cache->countSubscription(key, entryId);
                    if (!isCounted) {
                        return cache->template publisher<T>(create).subscribe(std::move(subscriber));
                    }
                }
                combine::CancelAction cancelInner = upstream.subscribe(std::move(subscriber));
                auto done = std::make_shared<std::atomic<bool>>(false);
                return [weak, key, entryId, isCounted, cancelInner, done] {
                    if (done->exchange(true)) {
                        return;
                    }
                    if (cancelInner) {
                        cancelInner();
                    }
                    if (isCounted) {
                        if (auto cache = weak.lock()) {
                            cache->releaseSubscription(key, entryId);
                        }
                    }
                };
            });
    }

    // Whether entry `entryId` is still the one of `key` (and so now counts one more).
    bool countSubscription(std::type_index key, std::uint64_t entryId);
    void releaseSubscription(std::type_index key, std::uint64_t entryId);

    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, Entry> entries_;
    std::uint64_t lastEntryId_ = 0;
};

}  // namespace vc
