/*
 * Converts between PNG or JPEG bytes and RGBA bitmaps with libpng's simplified API and TurboJPEG.
 * Both decoders read the header and check the size before they allocate pixels; both encoders
 * check the bitmap first, because the libraries take its buffer without a length. Library failures
 * become ImageCodecError, and small owner types release the library state on every way out.
 */
#include "VeloraCloud/identity/ImageCodec.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vc::imagecodec {

namespace {

void requireDecodableSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) throw ImageCodecError("The picture has no pixels.");
    // The 64-bit parameters keep the product of two 32-bit sides from wrapping: 70000 x 70000 is
    // 4,900,000,000, which does not fit in 32 bits.
    if (width > maxSide || height > maxSide || width * height > maxPixelCount) {
        throw ImageCodecError("The picture is " + std::to_string(width) + "x" + std::to_string(height) +
                              " pixels, more than can be decoded.");
    }
}

void requireEncodable(const Bitmap& bitmap) {
    requireDecodableSize(bitmap.width, bitmap.height);
    // Keeps the encoders from reading past the buffer: a 2x3 bitmap must hold exactly 2 * 3 * 4 =
    // 24 bytes. Starting with size_t makes the whole multiplication run in that type.
    if (bitmap.rgba.size() != std::size_t{bitmap.width} * bitmap.height * 4) {
        throw ImageCodecError("The bitmap's pixels do not match its size.");
    }
}

// Frees the simplified-API state however the read or write ends; freeing
// twice is harmless.
struct PngImage {
    png_image image{};
    // libpng refuses a structure without the matching version. The zeroed rest matters too: its
    // null state pointer lets the destructor run even if no read or write began.
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    // A copy would share the library state, and both destructors would free it.
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

std::string pngReason(const png_image& image, const char* fallback) {
    return image.message[0] != '\0' ? std::string("PNG: ") + image.message : std::string(fallback);
}

struct TurboHandle {
    tjhandle handle;
    explicit TurboHandle(tjhandle h) : handle(h) {
        // Without a handle the error text has to come from the library's handle-less error.
        // Throwing here also means the destructor does not run, so tjDestroy never gets a null
        // handle.
        if (!handle) throw ImageCodecError(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
    }
    ~TurboHandle() { tjDestroy(handle); }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
};

// Copies the text into a string, so the message does not depend on the handle, which is destroyed
// while the exception travels.
std::string turboReason(tjhandle handle) { return std::string("JPEG: ") + tjGetErrorStr2(handle); }

}  // namespace

Bitmap decodePng(std::span<const std::uint8_t> data) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) {
        throw ImageCodecError(pngReason(png.image, "PNG: the header cannot be read."));
    }
    requireDecodableSize(png.image.width, png.image.height);
    // Must be set before PNG_IMAGE_SIZE, which depends on it, and before the final read, which
    // converts palette, grey or 16-bit pixels to 8-bit RGBA.
    png.image.format = PNG_FORMAT_RGBA;
    Bitmap bitmap{png.image.width, png.image.height, {}};
    bitmap.rgba.resize(PNG_IMAGE_SIZE(png.image));
    if (!png_image_finish_read(&png.image, nullptr, bitmap.rgba.data(), 0, nullptr)) {
        throw ImageCodecError(pngReason(png.image, "PNG: the pixels cannot be read."));
    }
    return bitmap;
}

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
    requireEncodable(bitmap);
    PngImage png;
    png.image.width = bitmap.width;
    png.image.height = bitmap.height;
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the encoded size; the second call writes into a
    // buffer of that size.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr)) {
        throw ImageCodecError(pngReason(png.image, "PNG: the picture cannot be encoded."));
    }
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&png.image, encoded.data(), &size, 0, bitmap.rgba.data(), 0, nullptr)) {
        throw ImageCodecError(pngReason(png.image, "PNG: the picture cannot be encoded."));
    }
    encoded.resize(size);
    return encoded;
}

Bitmap decodeJpeg(std::span<const std::uint8_t> data) {
    TurboHandle turbo(tjInitDecompress());
    // The library reads through a non-const pointer but does not write.
    auto* source = const_cast<unsigned char*>(data.data());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(turbo.handle, source, size, &width, &height, &subsampling, &colorspace) != 0) {
        throw ImageCodecError(turboReason(turbo.handle));
    }
    // Tested while still signed: a negative value cast to 64 bits unsigned would turn into a huge
    // size.
    if (width <= 0 || height <= 0) throw ImageCodecError("The picture has no pixels.");
    requireDecodableSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    Bitmap bitmap{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    bitmap.rgba.resize(std::size_t{bitmap.width} * bitmap.height * 4);
    // A progressive picture with an absurd number of scans is refused rather
    // than decoded for ever.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;
    // A warning, as for data that ends early, still leaves usable pixels, so the bitmap is kept;
    // other errors throw. The pitch of 0 means tightly packed rows, matching the buffer's size.
    if (tjDecompress2(turbo.handle, source, size, bitmap.rgba.data(), width, 0, height, TJPF_RGBA, flags) != 0 &&
        tjGetErrorCode(turbo.handle) != TJERR_WARNING) {
        throw ImageCodecError(turboReason(turbo.handle));
    }
    return bitmap;
}

std::vector<std::uint8_t> encodeJpeg(const Bitmap& bitmap, double compressionQuality) {
    requireEncodable(bitmap);
    // Out-of-range values go to the nearest end, so 1.7 becomes 1.0 and -0.2 becomes 0.0; NaN
    // counts as 0.
    const double clamped = std::isnan(compressionQuality) ? 0.0 : std::fmin(1.0, std::fmax(0.0, compressionQuality));
    // TurboJPEG takes 1 to 100, hence the lower bound: 0.85 gives 85, while 0.004 rounds to 0 and
    // is raised to 1.
    const int quality = std::max(1, static_cast<int>(std::lround(clamped * 100)));
    std::vector<std::uint8_t> rgb(std::size_t{bitmap.width} * bitmap.height * 3);
    for (std::size_t pixel = 0, count = std::size_t{bitmap.width} * bitmap.height; pixel < count; ++pixel) {
        const unsigned alpha = bitmap.rgba[pixel * 4 + 3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // JPEG has no alpha, so each channel is scaled by it, which amounts to laying the
            // picture on black. Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127)
            // / 255 = 101, where plain division gives 100.
            rgb[pixel * 3 + channel] = static_cast<std::uint8_t>((bitmap.rgba[pixel * 4 + channel] * alpha + 127) / 255);
        }
    }
    TurboHandle turbo(tjInitCompress());
    // Null makes the library allocate the output buffer itself, which must then be released with
    // tjFree.
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(turbo.handle, rgb.data(), static_cast<int>(bitmap.width), 0,
                                   static_cast<int>(bitmap.height), TJPF_RGB, &encoded, &size, TJSAMP_420, quality,
                                   TJFLAG_ACCURATEDCT);
    // Takes ownership before the result is checked, so the buffer is freed when compression failed
    // and also when the copy below throws.
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(encoded, &tjFree);
    if (result != 0) throw ImageCodecError(turboReason(turbo.handle));
    return std::vector<std::uint8_t>(encoded, encoded + size);
}

}  // namespace vc::imagecodec
