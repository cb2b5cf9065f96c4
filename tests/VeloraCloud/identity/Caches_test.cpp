// The picture cache, the URL cache and file references.
#include <gtest/gtest.h>

#include "ImageFixtures.hpp"
#include "VeloraCloud/identity/FileIdMaking.hpp"
#include "VeloraCloud/identity/ImageCacheLoader.hpp"
#include "VeloraCloud/identity/NSCacheURLCache.hpp"
#include "support/FakeHttpTransport.hpp"

namespace {

using vc::Image;
using vc::ImageCacheLoader;

// Builds a body from raw byte values, including zeros and values above 127, followed by a tail. A
// tail given as a plain literal ends at its first zero byte, so callers that need zeros inside it
// pass a std::string with an explicit length.
std::string bytes(std::initializer_list<int> values, std::string tail = "rest") {
    std::string text;
    for (int value : values) text.push_back(static_cast<char>(value));
    return text + tail;
}

supabase::HttpResponse answer(int status, std::string body) { return supabase::HttpResponse{status, {}, std::move(body)}; }

// Dereferences the parse result unchecked, so the path must yield a valid URL. The fake transport
// answers, so nothing has to listen at that address.
foundation::URL url(const std::string& path) { return *foundation::URL::parse("http://127.0.0.1:9/" + path); }

// The picture cache is static and shared by every loader in the process, so the fixture empties it
// both before and after each test.
class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() { ImageCacheLoader::flushCache(); }
    ~ImageCacheTest() override {
        ImageCacheLoader::flushCache();
        // Limits are static too; without this, a small limit set by one test would still apply in
        // the next.
        ImageCacheLoader::setCacheLimits(ImageCacheLoader::defaultCacheLimits);
    }

    void serve(const std::string& path, supabase::HttpResponse response) {
        transport->on("GET", "/" + path, [response](const supabase::HttpRequest&) { return response; });
    }
    // Counts the requests that reached the transport. Two loads with a count of one mean the
    // second was served from the cache.
    std::size_t downloads(const std::string& path) { return transport->requestsTo("GET", "/" + path).size(); }

    // Declared before the loader, whose initializer uses it.
    std::shared_ptr<vctest::FakeHttpTransport> transport = std::make_shared<vctest::FakeHttpTransport>();
    ImageCacheLoader loader{transport};
};

TEST_F(ImageCacheTest, KnownPictureFormatsLoadWhateverTheStatus) {
    struct Case {
        std::string name;
        std::string body;
        Image::Format format;
    };
    // The webp and heic bodies contain zero bytes, so their strings are built with a length: RIFF,
    // four size bytes, WEBP and "VP8 " make 16.
    std::vector<Case> cases{
        {"png", imagetest::text(imagetest::kRedBluePng), Image::Format::png},
        {"jpeg", imagetest::text(imagetest::jpegOf(imagetest::noisyBitmap(8, 8))), Image::Format::jpeg},
        {"gif87", "GIF87a....", Image::Format::gif},
        {"gif89", "GIF89a....", Image::Format::gif},
        {"webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), Image::Format::webp},
        {"heic", bytes({0, 0, 0, 0x18}, std::string("ftypheic\0\0\0\0mif1", 16)), Image::Format::heic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The jpeg is answered with 203 to show that the bytes decide, not a plain 200.
        serve(c.name, answer(c.name == "jpeg" ? 203 : 200, c.body));
        auto image = loader.loadImage(url(c.name));
        EXPECT_EQ(image.format(), c.format);
        // The image holds the body byte for byte; it is not re-encoded on the way in.
        EXPECT_EQ(std::string(image.data().begin(), image.data().end()), c.body);
    }
}

TEST_F(ImageCacheTest, BytesThatAreNoPictureAreRefusedAndNotCached) {
    // Most bodies are near misses: a cut PNG signature, a whole PNG signature and a JPEG start
    // followed only by "rest", a RIFF container holding WAVE, and an ftyp box with the brand mp42.
    // For PNG and JPEG the opening bytes alone are therefore not enough.
    for (const std::string& body : std::vector<std::string>{"<html>Not Found</html>", "", "\x89PNG",
                                                             bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}),
                                                             bytes({0xFF, 0xD8, 0xFF, 0xDB}),
                                                             std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16),
                                                             bytes({0, 0, 0, 0x18}, "ftypmp42")}) {
        SCOPED_TRACE(body);
        serve("page", answer(404, body));
        try {
            loader.loadImage(url("page"));
            ADD_FAILURE() << "expected InvalidImageData";
        } catch (const foundation::NSError& error) {
            EXPECT_EQ(error.domain(), "InvalidImageData");
            EXPECT_EQ(error.code(), -1);
        }
        // A refused body must leave no entry, or a later load of the same address would skip the
        // download.
        EXPECT_FALSE(ImageCacheLoader::cachedImage(url("page")));
    }
}

// The caller can tell an unreachable server from bad bytes, because the transport's own error type
// passes through and is not turned into InvalidImageData.
TEST_F(ImageCacheTest, ATransportFailureIsThrownUnchanged) {
    transport->on("GET", "/gone", [](const supabase::HttpRequest&) -> supabase::HttpResponse {
        throw supabase::TransportError(supabase::TransportError::Kind::cannotConnect, "GET http://127.0.0.1:9/gone");
    });
    EXPECT_THROW(loader.loadImage(url("gone")), supabase::TransportError);
}

TEST_F(ImageCacheTest, CachedPicturesAreSharedUntilFlushed) {
    auto png = imagetest::text(imagetest::kRedBluePng);
    serve("a", answer(200, png));
    serve("b", answer(200, png));
    loader.loadImage(url("a"));
    loader.loadImage(url("b"));

    // A second loader finds the picture the first one downloaded, so the count for "a" stays at
    // one.
    ImageCacheLoader other{transport};
    other.loadImage(url("a"));
    EXPECT_EQ(downloads("a"), 1u);

    // Flushing one address leaves "b" alone, and the next load of "a" has to download again.
    ImageCacheLoader::flushCache(url("a"));
    EXPECT_FALSE(ImageCacheLoader::cachedImage(url("a")));
    EXPECT_TRUE(ImageCacheLoader::cachedImage(url("b")));
    loader.loadImage(url("a"));
    EXPECT_EQ(downloads("a"), 2u);

    ImageCacheLoader::flushCache();
    EXPECT_FALSE(ImageCacheLoader::cachedImage(url("a")));
    EXPECT_FALSE(ImageCacheLoader::cachedImage(url("b")));
}

// The least recently used picture goes first once the count or the bytes
// pass their limit; a picture larger than the byte limit is not kept.
TEST_F(ImageCacheTest, TheCacheIsBoundedByCountAndBytes) {
    const auto png = imagetest::text(imagetest::kRedBluePng);
    for (const char* name : {"a", "b", "c", "d"}) serve(name, answer(200, png));
    const auto big = imagetest::text(imagetest::jpegOf(imagetest::noisyBitmap(32, 32)));
    serve("big", answer(200, big));
    // Returns one flag for each name in the order given, so a whole cache state is compared in one
    // expectation.
    auto cached = [](std::initializer_list<const char*> names) {
        std::vector<bool> found;
        for (const char* name : names) found.push_back(ImageCacheLoader::cachedImage(url(name)).has_value());
        return found;
    };

    // Two pictures at most; a zero means that limit is off. Loading a, b, a, c makes "a" newer
    // than "b", so "c" pushes out "b", and the second load of "a" costs no download.
    ImageCacheLoader::setCacheLimits({2, 0});
    loader.loadImage(url("a"));
    loader.loadImage(url("b"));
    loader.loadImage(url("a"));
    loader.loadImage(url("c"));
    EXPECT_EQ(cached({"a", "b", "c"}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(downloads("a"), 1u);

    ImageCacheLoader::flushCache();
    // Room for exactly three copies of the PNG with no count limit, so the fourth load drops "a",
    // the oldest.
    ImageCacheLoader::setCacheLimits({0, 3 * png.size()});
    for (const char* name : {"a", "b", "c", "d"}) loader.loadImage(url(name));
    EXPECT_EQ(cached({"a", "b", "c", "d"}), (std::vector<bool>{false, true, true, true}));
    // The oversized picture is still returned to the caller. It is just not stored, and the three
    // smaller ones are not evicted to make room.
    EXPECT_EQ(loader.loadImage(url("big")).data().size(), big.size());
    EXPECT_EQ(cached({"big", "b", "c", "d"}), (std::vector<bool>{false, true, true, true}));

    // Lowering the limit evicts without waiting for another load, and the newest entry, "d", is
    // the one that stays.
    ImageCacheLoader::setCacheLimits({1, 0});
    EXPECT_EQ(cached({"b", "c", "d"}), (std::vector<bool>{false, false, true})) << "new limits apply at once";
    EXPECT_EQ(ImageCacheLoader::defaultCacheLimits.countLimit, 200u);
    EXPECT_EQ(ImageCacheLoader::defaultCacheLimits.totalCostLimit, 64u << 20);
}

TEST(NSCacheURLCacheTest, TheCacheIsBoundedByCountAndBytes) {
    // A private instance, so the small limit does not touch the shared cache. Reading "a" renews
    // it, which is why adding "c" drops "b".
    vc::NSCacheURLCache byCount({2, 0});
    byCount.set("a", url("a"));
    byCount.set("b", url("b"));
    EXPECT_TRUE(byCount.get("a"));
    byCount.set("c", url("c"));
    EXPECT_TRUE(byCount.get("a"));
    EXPECT_FALSE(byCount.get("b"));
    EXPECT_TRUE(byCount.get("c"));

    // Each entry costs its key's and its URL's bytes.
    const std::size_t entry = 1 + url("a").absoluteString().size();
    // With a one-byte key and a 20-byte URL an entry costs 21, so the limit is 42 and the third
    // entry pushes out "a".
    vc::NSCacheURLCache byBytes({0, 2 * entry});
    for (const char* key : {"a", "b", "c"}) byBytes.set(key, url(key));
    EXPECT_FALSE(byBytes.get("a"));
    EXPECT_TRUE(byBytes.get("b"));
    EXPECT_TRUE(byBytes.get("c"));
    // This URL alone has 63 bytes of path against a limit of 42, so it is not kept, and "c" is not
    // sacrificed for it.
    byBytes.set("long", url(std::string(3 * entry, 'x')));
    EXPECT_FALSE(byBytes.get("long"));
    EXPECT_TRUE(byBytes.get("c"));

    EXPECT_EQ(vc::NSCacheURLCache::shared().limits().countLimit, vc::NSCacheURLCache::defaultLimits.countLimit);
}

TEST(NSCacheURLCacheTest, SetGetAndFlushByKey) {
    auto& cache = vc::NSCacheURLCache::shared();
    EXPECT_EQ(&cache, &vc::NSCacheURLCache::shared());
    // The calls go through the interface, so the shared instance is tested the way a holder of
    // URLCaching would use it.
    vccoreapi::URLCaching& caching = cache;
    caching.set("avatar", url("a.png"));
    caching.set("logo", url("l.png"));
    // Setting an existing key replaces its URL.
    caching.set("avatar", url("a2.png"));
    EXPECT_EQ(caching.get("avatar"), url("a2.png"));
    caching.flush("avatar");
    EXPECT_FALSE(caching.get("avatar"));
    EXPECT_EQ(caching.get("logo"), url("l.png"));
    EXPECT_FALSE(caching.get("never"));
}

TEST(FileIdTest, MakeCarriesOnlyTheIdentifier) {
    auto reference = vc::makeFileId("file-123");
    // The expected file has nothing but its id set, so the reference is compared with one that
    // carries no other data.
    VelUserCore::File expected;
    expected.id = "file-123";
    EXPECT_EQ(reference, vccoreapi::FileId<VelUserCore::File>{expected});
}

}  // namespace
