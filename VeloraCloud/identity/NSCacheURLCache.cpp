/*
 * Passes a URL cache's calls on to a BoundedCache, whose entries are weighed by their text.
 */
#include "VeloraCloud/identity/NSCacheURLCache.hpp"

namespace vc {

NSCacheURLCache& NSCacheURLCache::shared() {
    static NSCacheURLCache& instance = *new NSCacheURLCache();
    return instance;
}

std::optional<foundation::URL> NSCacheURLCache::get(const std::string& key) const { return cache_.get(key); }

void NSCacheURLCache::set(const std::string& key, const foundation::URL& value) {
    // A 10-byte key with a 40-byte URL costs 50 of the byte limit.
    cache_.set(key, value, key.size() + value.absoluteString().size());
}

void NSCacheURLCache::flush(const std::string& key) { cache_.remove(key); }

}  // namespace vc
