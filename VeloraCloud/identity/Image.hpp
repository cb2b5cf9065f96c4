#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vc {

// A picture as its encoded bytes. Only bytes that open as one of the known
// picture formats (recognised by their signature) make an image.
class Image {
public:
    enum class Format { png, jpeg, gif, webp, heic };

    // None unless `data` starts with the signature of a known format.
    static std::optional<Image> fromData(std::span<const std::uint8_t> data);
    static std::optional<Format> sniffFormat(std::span<const std::uint8_t> data);

    Format format() const { return format_; }
    const std::vector<std::uint8_t>& data() const { return data_; }

    // The picture encoded as PNG or JPEG. Pictures are kept as they were
    // encoded and this platform has no picture codec, so only a picture
    // already in the asked-for format gives bytes (the JPEG quality then plays
    // no part); any other gives none.
    std::optional<std::vector<std::uint8_t>> pngData() const;
    std::optional<std::vector<std::uint8_t>> jpegData(double compressionQuality) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    Image(Format format, std::vector<std::uint8_t> data) : format_(format), data_(std::move(data)) {}

    Format format_;
    std::vector<std::uint8_t> data_;
};

}  // namespace vc
