#pragma once

#include <memory>
#include <optional>

#include "Foundation/URL.hpp"
#include "Supabase/HttpTransport.hpp"
#include "VeloraCloud/identity/BoundedCache.hpp"
#include "VeloraCloud/identity/Image.hpp"

namespace vc {

// Loads pictures by URL, keeping each in one in-memory cache shared by all
// loaders, bounded like the platform's cache: by count and by the pictures'
// bytes, the least recently used going first. Thread-safe. Two overlapping
// loads of one URL both download; the later one's picture stays cached.
class ImageCacheLoader {
public:
    // `session` downloads; null: a CurlHttpTransport.
    explicit ImageCacheLoader(std::shared_ptr<supabase::HttpTransport> session = nullptr);

    const std::shared_ptr<supabase::HttpTransport>& session() const { return session_; }

    // The cached picture, else the downloaded one. Throws the transport's error
    // unchanged, and NSError{"InvalidImageData", -1} when the bytes that came
    // back (whatever the status) are no picture; nothing is cached then.
    Image loadImage(const foundation::URL& url) const;
    // Forgets the picture of `url`; with none, every picture.
    static void flushCache(const std::optional<foundation::URL>& url = std::nullopt);

    static std::optional<Image> cachedImage(const foundation::URL& url);

    // 200 pictures, 64 MiB of picture bytes.
    static constexpr CacheLimits defaultCacheLimits{200, 64u << 20};
    // The shared cache's limits; new ones apply at once.
    static void setCacheLimits(CacheLimits limits);
    static CacheLimits cacheLimits();

private:
    std::shared_ptr<supabase::HttpTransport> session_;
};

}  // namespace vc
