#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vc {

// A picture as its encoded bytes. Only bytes that open as one of the known
// picture formats (recognised by their signature) make an image; PNG and JPEG
// bytes must also decode, every other format is taken by its signature.
class Image {
public:
    enum class Format { png, jpeg, gif, webp, heic };

    // None unless `data` is a picture as above.
    static std::optional<Image> fromData(std::span<const std::uint8_t> data);
    static std::optional<Format> sniffFormat(std::span<const std::uint8_t> data);

    Format format() const { return format_; }
    const std::vector<std::uint8_t>& data() const { return data_; }

    // The picture encoded as PNG, or as JPEG at `compressionQuality` (0 to 1).
    // A PNG is given as it is; a JPEG is always encoded anew, so that the
    // quality applies. None for the formats this platform cannot decode (GIF,
    // WebP, HEIC), and when encoding fails.
    std::optional<std::vector<std::uint8_t>> pngData() const;
    std::optional<std::vector<std::uint8_t>> jpegData(double compressionQuality) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    Image(Format format, std::vector<std::uint8_t> data) : format_(format), data_(std::move(data)) {}

    Format format_;
    std::vector<std::uint8_t> data_;
};

}  // namespace vc
