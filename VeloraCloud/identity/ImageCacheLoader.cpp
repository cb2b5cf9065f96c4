/*
 * Serves pictures from one process-wide cache and downloads those it lacks. Loaders differ only in
 * their transport. The cache key is the URL's absolute string, so storing, looking up and flushing
 * must all use that same form.
 */
#include "VeloraCloud/identity/ImageCacheLoader.hpp"

#include <string>

#include "Foundation/Error.hpp"
#include "Supabase/CurlHttpTransport.hpp"

namespace vc {

namespace {

using ImageCache = BoundedCache<std::string, Image>;

ImageCache& cache() {
    // Built on first use and never deleted, so a load still running at process exit does not meet
    // a destroyed cache.
    static ImageCache& instance = *new ImageCache(ImageCacheLoader::defaultCacheLimits);
    return instance;
}

}  // namespace

ImageCacheLoader::ImageCacheLoader(std::shared_ptr<supabase::HttpTransport> session)
    : session_(session ? std::move(session) : std::make_shared<supabase::CurlHttpTransport>()) {}

std::optional<Image> ImageCacheLoader::cachedImage(const foundation::URL& url) {
    return cache().get(url.absoluteString());
}

Image ImageCacheLoader::loadImage(const foundation::URL& url) const {
    if (auto cached = cachedImage(url)) {
        return *cached;
    }
    supabase::HttpRequest request;
    request.url = url.absoluteString();
    auto response = session_->send(request);
    auto image = Image::fromData(std::span(reinterpret_cast<const std::uint8_t*>(response.body.data()),
                                           response.body.size()));
    if (!image) {
        throw foundation::NSError("InvalidImageData", -1);
    }
    // Reached only with bytes that made a picture. The cost is the encoded byte count, not the
    // size of the decoded pixels.
    cache().set(url.absoluteString(), *image, image->data().size());
    return *image;
}

void ImageCacheLoader::flushCache(const std::optional<foundation::URL>& url) {
    if (url) {
        cache().remove(url->absoluteString());
    } else {
        cache().removeAll();
    }
}

void ImageCacheLoader::setCacheLimits(CacheLimits limits) { cache().setLimits(limits); }

CacheLimits ImageCacheLoader::cacheLimits() { return cache().limits(); }

}  // namespace vc
