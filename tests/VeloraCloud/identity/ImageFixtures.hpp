#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VeloraCloud/identity/ImageCodec.hpp"

namespace imagetest {

// A 2x1 PNG written by hand (not by the codec under test): an opaque red
// pixel, then a blue one at half alpha.
inline const std::vector<std::uint8_t> kRedBluePng{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0x0d, 0x00, 0x0f, 0x7a, 0x03,
    0x7e, 0x77, 0xe9, 0x7f, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
inline const vc::Bitmap kRedBlue{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};

// An opaque bitmap with enough detail that JPEG qualities differ in size.
inline vc::Bitmap noisyBitmap(std::uint32_t width = 64, std::uint32_t height = 64) {
    vc::Bitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bitmap.rgba.size(); ++i) {
        state = state * 1103515245u + 12345u;
        bitmap.rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return bitmap;
}

inline std::vector<std::uint8_t> jpegOf(const vc::Bitmap& bitmap, double quality = 0.9) {
    return vc::imagecodec::encodeJpeg(bitmap, quality);
}

inline std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace imagetest
