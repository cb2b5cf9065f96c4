#include "VeloraCloud/identity/NSCacheURLCache.hpp"

namespace vc {

NSCacheURLCache& NSCacheURLCache::shared() {
    static NSCacheURLCache& instance = *new NSCacheURLCache();
    return instance;
}

std::optional<foundation::URL> NSCacheURLCache::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = cache_.find(key);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void NSCacheURLCache::set(const std::string& key, const foundation::URL& value) {
    std::lock_guard lock(mutex_);
    cache_.insert_or_assign(key, value);
}

void NSCacheURLCache::flush(const std::string& key) {
    std::lock_guard lock(mutex_);
    cache_.erase(key);
}

}  // namespace vc
