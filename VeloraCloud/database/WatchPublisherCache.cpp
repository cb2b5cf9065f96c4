/*
 * Keeps the count behind each shared publisher: a subscription counts itself in before it joins
 * the upstream and its cancellation releases it, the last release erasing the entry and then
 * stopping the upstream.
 */
#include "VeloraCloud/database/WatchPublisherCache.hpp"

namespace vc {

const std::shared_ptr<WatchPublisherCache>& WatchPublisherCache::shared() {
    static const auto* const cache = new std::shared_ptr<WatchPublisherCache>(std::make_shared<WatchPublisherCache>());
    return *cache;
}

bool WatchPublisherCache::countSubscription(std::type_index key, std::uint64_t entryId) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    // A recreated entry has a higher id, so a publisher from entry 1 is not counted once the key
    // holds entry 2.
    if (found == entries_.end() || found->second.id != entryId) {
        return false;
    }
    ++found->second.subscriberCount;
    return true;
}

void WatchPublisherCache::releaseSubscription(std::type_index key, std::uint64_t entryId) {
    std::function<void()> cancelUpstream;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(key);
        if (found == entries_.end() || found->second.id != entryId) {
            return;
        }
        if (found->second.subscriberCount > 0) {
            --found->second.subscriberCount;
        }
        if (found->second.subscriberCount > 0) {
            return;
        }
        // Moved out because erasing the entry destroys it, while the call must wait until mutex_
        // is free.
        cancelUpstream = std::move(found->second.cancelUpstream);
        entries_.erase(found);
    }
    if (cancelUpstream) {
        cancelUpstream();
    }
}

}  // namespace vc
