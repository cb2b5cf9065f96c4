#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "VeloraCloudCoreAPI/URLCaching.hpp"

namespace vc {

// URLs under text keys, in memory, without limits. Thread-safe.
class NSCacheURLCache : public vccoreapi::URLCaching {
public:
    static NSCacheURLCache& shared();

    std::optional<foundation::URL> get(const std::string& key) const override;
    void set(const std::string& key, const foundation::URL& value) override;
    void flush(const std::string& key) override;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, foundation::URL> cache_;
};

}  // namespace vc
