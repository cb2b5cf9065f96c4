/*
 * Recognises a picture by its leading bytes and converts it between PNG and JPEG. PNG and JPEG
 * input gets a trial decode, but the encoded bytes are what is kept, so a later conversion that
 * needs pixels decodes them again.
 */
#include "VeloraCloud/identity/Image.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "VeloraCloud/identity/ImageCodec.hpp"

namespace vc {

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::size_t offset, std::string_view signature) {
    // Checked first so that short or empty data gives false instead of a read past the end. A
    // four-byte brand at offset 8 needs at least 12 bytes.
    if (data.size() < offset + signature.size()) {
        return false;
    }
    // The cast matters where char is signed: '\x89' would be -119 there and never equal the byte
    // 137.
    return std::equal(signature.begin(), signature.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

// An ISO base media file whose major brand is one of HEIF's.
bool isHeic(std::span<const std::uint8_t> data) {
    static constexpr std::array<std::string_view, 6> brands{"heic", "heix", "hevc", "hevx", "mif1", "msf1"};
    // The first four bytes are the box's size, so its type stands at offset 4 and the major brand
    // at 8.
    if (!startsWith(data, 4, "ftyp")) {
        return false;
    }
    return std::any_of(brands.begin(), brands.end(), [&](std::string_view brand) { return startsWith(data, 8, brand); });
}

// Expects PNG or JPEG; any other format would go to the JPEG decoder, so callers rule those out
// first.
Bitmap decode(Image::Format format, std::span<const std::uint8_t> data) {
    return format == Image::Format::png ? imagecodec::decodePng(data) : imagecodec::decodeJpeg(data);
}

}  // namespace

std::optional<Image::Format> Image::sniffFormat(std::span<const std::uint8_t> data) {
    if (startsWith(data, 0, "\x89PNG\r\n\x1a\n")) return Format::png;
    if (startsWith(data, 0, "\xFF\xD8\xFF")) return Format::jpeg;
    if (startsWith(data, 0, "GIF87a") || startsWith(data, 0, "GIF89a")) return Format::gif;
    // Bytes 4 to 7 hold a length and are skipped. "RIFF" alone is not enough, as WAV files start
    // with it too.
    if (startsWith(data, 0, "RIFF") && startsWith(data, 8, "WEBP")) return Format::webp;
    if (isHeic(data)) return Format::heic;
    return std::nullopt;
}

std::optional<Image> Image::fromData(std::span<const std::uint8_t> data) {
    auto format = sniffFormat(data);
    if (!format) {
        return std::nullopt;
    }
    if (*format == Format::png || *format == Format::jpeg) {
        try {
            // The bitmap is dropped; only whether decoding throws matters.
            decode(*format, data);
        } catch (const ImageCodecError&) {
            return std::nullopt;
        }
    }
    return Image(*format, std::vector<std::uint8_t>(data.begin(), data.end()));
}

std::optional<std::vector<std::uint8_t>> Image::pngData() const {
    if (format_ == Format::png) {
        return data_;
    }
    if (format_ != Format::jpeg) {
        return std::nullopt;
    }
    try {
        return imagecodec::encodePng(decode(format_, data_));
    } catch (const ImageCodecError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> Image::jpegData(double compressionQuality) const {
    if (format_ != Format::png && format_ != Format::jpeg) {
        return std::nullopt;
    }
    try {
        return imagecodec::encodeJpeg(decode(format_, data_), compressionQuality);
    } catch (const ImageCodecError&) {
        return std::nullopt;
    }
}

}  // namespace vc
