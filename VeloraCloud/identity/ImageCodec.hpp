#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Error.hpp"

namespace vc {

// A decoded picture: 8-bit red, green, blue and alpha per pixel, rows from
// the top, without padding.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

// Bytes that do not decode as the picture they claim to be, a picture larger
// than the decoders take, or a bitmap that cannot be encoded. Its text is the
// codec's own reason.
class ImageCodecError : public foundation::Error {
public:
    explicit ImageCodecError(std::string reason) : reason_(std::move(reason)) {}
    std::string description() const override { return reason_; }

private:
    std::string reason_;
};

// PNG (libpng) and JPEG (libjpeg-turbo) both ways. The libraries report
// failures to their own callers only, so no C error jump ever crosses these
// functions. Thread-safe: every call keeps its own codec state.
namespace imagecodec {

// Pictures wider or higher than this, or with more pixels than
// maxPixelCount, are refused before any pixel memory is taken.
inline constexpr std::uint32_t maxSide = 16384;
inline constexpr std::uint64_t maxPixelCount = 40'000'000;

// Throw ImageCodecError.
Bitmap decodePng(std::span<const std::uint8_t> data);
Bitmap decodeJpeg(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);
// `compressionQuality` from 0 (smallest) to 1 (best), as the platform's JPEG
// encoder takes it; values outside are clamped. JPEG has no alpha: each
// pixel is laid over black by its alpha first.
std::vector<std::uint8_t> encodeJpeg(const Bitmap& bitmap, double compressionQuality);

}  // namespace imagecodec

}  // namespace vc
