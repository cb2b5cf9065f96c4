// PNG and JPEG both ways, and bytes that must be refused without harm.
#include "VeloraCloud/identity/ImageCodec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "ImageFixtures.hpp"
#include "VeloraCloud/identity/Image.hpp"

namespace {

namespace codec = vc::imagecodec;
using imagetest::kRedBlue;
using imagetest::kRedBluePng;

// A 20000x20000 PNG header (valid checksums) with almost no pixel data.
const std::vector<std::uint8_t> kHugePng{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x4e, 0x20, 0x00, 0x00, 0x4e, 0x20, 0x08, 0x06, 0x00, 0x00, 0x00, 0xe3, 0x70, 0x46, 0x39, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x40, 0x05, 0x00, 0x00, 0x10, 0x00,
    0x01, 0x39, 0xbd, 0x8f, 0x65, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// `jpeg` with the size in its frame header set to `side` x `side`.
std::vector<std::uint8_t> withFrameSide(std::vector<std::uint8_t> jpeg, std::uint16_t side) {
    // The bound keeps i + 8, the low byte of the width, inside the buffer.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the two marker bytes come a two-byte length and one precision byte, so height
            // sits at i + 5 and width at i + 7, both big-endian. A side of 7000 (0x1B58) is
            // written as 1B 58 in each.
            for (std::size_t field : {i + 5, i + 7}) {
                jpeg[field] = static_cast<std::uint8_t>(side >> 8);
                jpeg[field + 1] = static_cast<std::uint8_t>(side & 0xFF);
            }
            return jpeg;
        }
    }
    // Marks the test as failed but does not stop it; the caller gets the bytes back unchanged.
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

// kHugePng with its header chunk saying `side` x `side` (and its checksum to match).
std::vector<std::uint8_t> pngHeaderOfSide(std::uint32_t side) {
    // Starts with the chunk type because a PNG checksum covers the type and the data, but not the
    // length.
    std::vector<std::uint8_t> chunk{'I', 'H', 'D', 'R'};
    // Writes the same side twice, as width and then height, most significant byte first.
    for (int copy = 0; copy < 2; ++copy) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    // Eight bits per channel, colour type 6 (RGBA), then the default compression, filter and no
    // interlacing.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : chunk) {
        crc ^= byte;
        // One CRC-32 step per bit: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13};
    png.insert(png.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    // By now png has 12 + 17 + 4 = 33 bytes, exactly where the header chunk of kHugePng ends, so
    // the copy picks up at its pixel chunk.
    png.insert(png.end(), kHugePng.begin() + static_cast<std::ptrdiff_t>(png.size()), kHugePng.end());
    return png;
}

// The min keeps a large `keep` from padding the vector with zeros.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

TEST(ImageCodecTest, PngDecodesAndRoundTripsExactly) {
    // Checked against handwritten bytes, since a round trip alone would pass if encoder and
    // decoder shared the same mistake.
    EXPECT_EQ(codec::decodePng(kRedBluePng), kRedBlue);
    const auto noisy = imagetest::noisyBitmap(17, 9);
    EXPECT_EQ(codec::decodePng(codec::encodePng(noisy)), noisy);
}

TEST(ImageCodecTest, JpegRoundTripsCloselyAndItsQualityTellsInTheSize) {
    vc::Bitmap flat{16, 16, {}};
    for (int i = 0; i < 256; ++i) flat.rgba.insert(flat.rgba.end(), {200, 100, 50, 255});
    const auto decoded = codec::decodeJpeg(codec::encodeJpeg(flat, 0.9));
    ASSERT_EQ(decoded.width, 16u);
    ASSERT_EQ(decoded.height, 16u);
    for (std::size_t i = 0; i < decoded.rgba.size(); ++i) {
        // JPEG is lossy, so each byte may be off by 3. The subtraction happens in int, so a
        // negative difference does not wrap around.
        EXPECT_LE(std::abs(decoded.rgba[i] - flat.rgba[i]), 3) << "byte " << i;
    }

    const auto noisy = imagetest::noisyBitmap();
    EXPECT_LT(codec::encodeJpeg(noisy, 0.1).size(), codec::encodeJpeg(noisy, 1.0).size());
    EXPECT_EQ(codec::encodeJpeg(noisy, -3), codec::encodeJpeg(noisy, 0)) << "qualities are clamped";
    EXPECT_EQ(codec::encodeJpeg(noisy, 7), codec::encodeJpeg(noisy, 1));
}

TEST(ImageCodecTest, JpegLaysTranslucentPixelsOverBlack) {
    vc::Bitmap translucent{8, 8, {}};
    // White with zero alpha: if the encoder merely dropped the alpha channel, the picture would
    // come out white instead of black.
    for (int i = 0; i < 64; ++i) translucent.rgba.insert(translucent.rgba.end(), {255, 255, 255, 0});
    const auto decoded = codec::decodeJpeg(codec::encodeJpeg(translucent, 1));
    for (std::size_t i = 0; i < decoded.rgba.size(); ++i) {
        // Every fourth byte is alpha, which must be 255 because JPEG stores no transparency.
        if (i % 4 == 3) {
            EXPECT_EQ(decoded.rgba[i], 255) << "byte " << i;
        } else {
            EXPECT_LE(decoded.rgba[i], 3) << "byte " << i;
        }
    }
}

TEST(ImageCodecTest, BadBytesAreAClearErrorNeverACrash) {
    const auto jpeg = imagetest::jpegOf(imagetest::noisyBitmap(16, 16));
    auto badChecksum = kRedBluePng;
    // The header chunk's checksum starts at offset 8 + 4 + 4 + 13 = 29, so this damages its second
    // byte and leaves the header fields intact.
    badChecksum[30] ^= 0xFF;
    struct Case {
        const char* name;
        std::function<vc::Bitmap()> decode;
    };
    // The cut at 50 falls inside the pixel chunk of kRedBluePng, whose 14 data bytes start at
    // offset 41. The signature and header before it are still whole.
    const Case cases[] = {
        {"empty png", [] { return codec::decodePng({}); }},
        {"png signature only", [] { return codec::decodePng(cut(kRedBluePng, 8)); }},
        {"png cut in its pixels", [] { return codec::decodePng(cut(kRedBluePng, 50)); }},
        {"png with a broken checksum", [&] { return codec::decodePng(badChecksum); }},
        {"png larger than decoded", [] { return codec::decodePng(kHugePng); }},
        {"jpeg as png", [&] { return codec::decodePng(jpeg); }},
        {"empty jpeg", [] { return codec::decodeJpeg({}); }},
        {"jpeg start marker only", [] { return codec::decodeJpeg(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}); }},
        {"jpeg cut in its header", [&] { return codec::decodeJpeg(cut(jpeg, 40)); }},
        {"jpeg larger than decoded", [&] { return codec::decodeJpeg(withFrameSide(jpeg, 60000)); }},
        {"png as jpeg", [] { return codec::decodeJpeg(kRedBluePng); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the codec's own error is caught; any other exception escapes and fails the test.
        try {
            c.decode();
            ADD_FAILURE() << "decoded";
        } catch (const vc::ImageCodecError& error) {
            EXPECT_FALSE(error.description().empty());
        }
    }
    // A 2x2 picture needs 2 * 2 * 4 = 16 bytes, so three do not fit its size.
    EXPECT_THROW(codec::encodePng(vc::Bitmap{2, 2, {1, 2, 3}}), vc::ImageCodecError);
    EXPECT_THROW(codec::encodeJpeg(vc::Bitmap{0, 0, {}}, 1), vc::ImageCodecError);
}

// 7000 x 7000 keeps within the side limit but is 49 million pixels, past the
// pixel-count limit: refused for its size before any pixel memory is taken.
TEST(ImageCodecTest, PicturesOverTheirPixelCountAreRefusedWithinTheSideLimit) {
    // Stops compilation if the limits change so that 7000 no longer passes the side limit while
    // exceeding the pixel count, which would leave this test checking something else.
    static_assert(7000 < codec::maxSide && std::uint64_t{7000} * 7000 > codec::maxPixelCount);
    const auto jpeg = imagetest::jpegOf(imagetest::noisyBitmap(16, 16));
    // Holds no pixels at all, so the encoders have to check the size before the buffer length to
    // give the message expected below.
    const vc::Bitmap huge{7000, 7000, {}};
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"png header", [] { codec::decodePng(pngHeaderOfSide(7000)); }},
        {"jpeg frame", [&] { codec::decodeJpeg(withFrameSide(jpeg, 7000)); }},
        {"png encoding", [&] { codec::encodePng(huge); }},
        {"jpeg encoding", [&] { codec::encodeJpeg(huge, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "accepted";
        } catch (const vc::ImageCodecError& error) {
            EXPECT_EQ(error.description(), "The picture is 7000x7000 pixels, more than can be decoded.");
        }
    }
}

// Damaged copies of good pictures (bytes changed, cut short) either decode
// or fail with the codec's error; nothing else may happen to the caller.
TEST(ImageCodecTest, DamagedPicturesDecodeOrFailCleanly) {
    const auto png = codec::encodePng(imagetest::noisyBitmap(16, 16));
    const auto jpeg = imagetest::jpegOf(imagetest::noisyBitmap(16, 16));
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::uint32_t state = 2024;
    auto next = [&state](std::size_t bound) {
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat with short periods in a generator that wraps at a
        // power of two.
        return static_cast<std::size_t>(state >> 8) % bound;
    };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        for (const auto* original : {&png, &jpeg}) {
            auto damaged = *original;
            for (int change = 0, changes = 1 + static_cast<int>(next(8)); change < changes; ++change) {
                // The right side of an assignment is evaluated first, so the new value is drawn
                // before the position and the sequence stays fixed.
                damaged[next(damaged.size())] = static_cast<std::uint8_t>(next(256));
            }
            // About one copy in four is also shortened, to anything from zero bytes to one less
            // than its full length.
            if (next(4) == 0) damaged.resize(next(damaged.size()));
            try {
                original == &png ? codec::decodePng(damaged) : codec::decodeJpeg(damaged);
            } catch (const vc::ImageCodecError&) {
                ++refused;
            }
        }
    }
    // Guards against damage so mild that the error path is never taken.
    EXPECT_GT(refused, 0);
}

TEST(ImageTest, PicturesConvertBetweenPngAndJpegAtTheAskedQuality) {
    const auto png = vc::Image::fromData(kRedBluePng);
    ASSERT_TRUE(png);
    // Asking a PNG for PNG data must give back the original bytes, not a fresh encoding.
    EXPECT_EQ(png->pngData(), kRedBluePng);
    const auto asJpeg = png->jpegData(0.8);
    ASSERT_TRUE(asJpeg);
    EXPECT_EQ(vc::Image::sniffFormat(*asJpeg), vc::Image::Format::jpeg);
    EXPECT_EQ(codec::decodeJpeg(*asJpeg).width, 2u);

    const auto noisy = imagetest::noisyBitmap();
    const auto jpeg = vc::Image::fromData(imagetest::jpegOf(noisy, 1.0));
    ASSERT_TRUE(jpeg);
    const auto small = jpeg->jpegData(0.1);
    const auto large = jpeg->jpegData(1.0);
    ASSERT_TRUE(small && large);
    EXPECT_LT(small->size(), large->size());
    const auto asPng = jpeg->pngData();
    ASSERT_TRUE(asPng);
    // PNG is lossless, so the converted picture must match the decoded JPEG exactly, with no
    // tolerance.
    EXPECT_EQ(codec::decodePng(*asPng), codec::decodeJpeg(jpeg->data()));

    const auto gif = vc::Image::fromData(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    // A GIF is accepted here on little more than its signature, and only the conversions come back
    // empty.
    ASSERT_TRUE(gif);
    EXPECT_FALSE(gif->pngData()) << "no GIF decoder here";
    EXPECT_FALSE(gif->jpegData(1));
}

// Unlike the GIF above, PNG and JPEG data must really decode before fromData accepts it. The three
// inputs are a PNG cut in its pixels, a JPEG start followed by filler, and a well-formed PNG
// header whose size is over the limit.
TEST(ImageTest, BytesWithAPictureSignatureThatDoNotDecodeAreNoPicture) {
    EXPECT_FALSE(vc::Image::fromData(cut(kRedBluePng, 50)));
    EXPECT_FALSE(vc::Image::fromData(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 4, 5, 6}));
    EXPECT_FALSE(vc::Image::fromData(kHugePng));
}

}  // namespace
