#include "VeloraCloud/identity/ImageCacheLoader.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

#include "Foundation/Error.hpp"
#include "Supabase/CurlHttpTransport.hpp"

namespace vc {

namespace {

struct ImageCache {
    std::mutex mutex;
    std::unordered_map<std::string, Image> images;
};

ImageCache& cache() {
    static ImageCache& instance = *new ImageCache();
    return instance;
}

}  // namespace

ImageCacheLoader::ImageCacheLoader(std::shared_ptr<supabase::HttpTransport> session)
    : session_(session ? std::move(session) : std::make_shared<supabase::CurlHttpTransport>()) {}

std::optional<Image> ImageCacheLoader::cachedImage(const foundation::URL& url) {
    auto& shared = cache();
    std::lock_guard lock(shared.mutex);
    auto found = shared.images.find(url.absoluteString());
    if (found == shared.images.end()) {
        return std::nullopt;
    }
    return found->second;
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
    auto& shared = cache();
    std::lock_guard lock(shared.mutex);
    shared.images.insert_or_assign(url.absoluteString(), *image);
    return *image;
}

void ImageCacheLoader::flushCache(const std::optional<foundation::URL>& url) {
    auto& shared = cache();
    std::lock_guard lock(shared.mutex);
    if (url) {
        shared.images.erase(url->absoluteString());
    } else {
        shared.images.clear();
    }
}

}  // namespace vc
