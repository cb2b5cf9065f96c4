#pragma once

#include <optional>
#include <string>

#include "VeloraCloud/identity/BoundedCache.hpp"
#include "VeloraCloudCoreAPI/URLCaching.hpp"

namespace vc {

// URLs under text keys, in memory, bounded like the platform's cache: by
// count and by the bytes of keys and URLs, the least recently used going
// first. Thread-safe.
class NSCacheURLCache : public vccoreapi::URLCaching {
public:
    // 1000 entries, 1 MiB of keys and URLs.
    static constexpr CacheLimits defaultLimits{1000, 1u << 20};

    explicit NSCacheURLCache(CacheLimits limits = defaultLimits) : cache_(limits) {}

    static NSCacheURLCache& shared();

    std::optional<foundation::URL> get(const std::string& key) const override;
    void set(const std::string& key, const foundation::URL& value) override;
    void flush(const std::string& key) override;

    // New limits apply at once.
    void setLimits(CacheLimits limits) { cache_.setLimits(limits); }
    CacheLimits limits() const { return cache_.limits(); }

private:
    mutable BoundedCache<std::string, foundation::URL> cache_;
};

}  // namespace vc
