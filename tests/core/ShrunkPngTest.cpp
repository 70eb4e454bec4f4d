// A clip's PNG decoded straight to a smaller size: every kind of PNG the
// clipboard brings ends as RGBA of the asked size, halves of two colours
// stay apart, and transparent pixels lend no colour to their neighbours.

#include "core/clips/ClipData.h"
#include "core/clips/ShrunkPng.h"
#include "support/PngData.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

// Pixels come back as R, G, B, A. Neither the coordinates nor the image is checked, so a test must
// first assert that decoding gave one.
Rgba At(const RgbaImage& image, uint32_t x, uint32_t y)
{
    // Rows are taken to lie end to end without padding: in a 4 wide image, (2, 1) starts at byte
    // (1 * 4 + 2) * 4 = 24.
    const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// 40 x 20, the left half one pixel value and the right half another, laid
// out as `format` has it.
MCFormatData Halves(uint32_t format, const std::vector<uint8_t>& left, const std::vector<uint8_t>& right)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::vector<uint8_t>& px = x < 20 ? left : right;
            // `left` and `right` hold the bytes of exactly one pixel, so their length has to fit
            // `format`: 3 for RGB, 6 for 16-bit RGB. Any other length gives a buffer that isn't 40
            // * 20 pixels.
            pixels.insert(pixels.end(), px.begin(), px.end());
        }
    const std::vector<uint8_t> png = testsupport::EncodePng(40, 20, pixels, format);
    // ASSERT_ macros need a function returning void, so a failed encoding is only recorded here
    // and the call goes on.
    EXPECT_FALSE(png.empty());
    return MCFormatData(GetFormatIdFromName(kFormatPng), png.data(), png.size());
}

} // namespace

TEST(ShrunkPng, EveryKindEndsAsRgbaOfTheAskedSize)
{
    // The transparent half of "gray and alpha" goes in as gray 200 and is expected as four zeros:
    // with alpha 0 the colour is dropped. The 16-bit samples use two equal bytes each, so byte
    // order doesn't matter.
    const struct
    {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> left, right;
        Rgba leftRgba, rightRgba;
        bool alpha;
    } cases[] = {
        {"rgb", PNG_FORMAT_RGB, {255, 0, 0}, {0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, false},
        {"rgba", PNG_FORMAT_RGBA, {255, 0, 0, 255}, {0, 255, 0, 128}, {255, 0, 0, 255}, {0, 255, 0, 128}, true},
        {"gray", PNG_FORMAT_GRAY, {255}, {0}, {255, 255, 255, 255}, {0, 0, 0, 255}, false},
        {"gray and alpha", PNG_FORMAT_GA, {200, 255}, {200, 0}, {200, 200, 200, 255}, {0, 0, 0, 0}, true},
        {"16-bit", PNG_FORMAT_LINEAR_RGB, {0xff, 0xff, 0, 0, 0, 0}, {0, 0, 0, 0, 0xff, 0xff},
         {255, 0, 0, 255}, {0, 0, 255, 255}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each target pixel covers a 10 x 10 block, and the colour border at x = 20 falls between
        // target columns 1 and 2, so no block mixes the halves and exact values can be expected.
        const std::optional<RgbaImage> image = DecodePngShrunk(Halves(c.format, c.left, c.right), 1u << 20, 4, 2);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 4u);
        ASSERT_EQ(image->height, 2u);
        ASSERT_EQ(image->pixels.size(), 4u * 2 * 4);
        EXPECT_EQ(image->hasAlpha, c.alpha);
        for (uint32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(At(*image, 0, y), c.leftRgba);
            EXPECT_EQ(At(*image, 1, y), c.leftRgba);
            EXPECT_EQ(At(*image, 2, y), c.rightRgba);
            EXPECT_EQ(At(*image, 3, y), c.rightRgba);
        }
    }
}

TEST(ShrunkPng, TransparentPixelsLendNoColour)
{
    // Target column 1 of 3 takes 6 red and 7 transparent green pixels.
    const std::optional<RgbaImage> image =
        DecodePngShrunk(Halves(PNG_FORMAT_RGBA, {255, 0, 0, 255}, {0, 255, 0, 0}), 1u << 20, 3, 1);
    ASSERT_TRUE(image);
    const Rgba middle = At(*image, 1, 0);
    // Colour is weighted by alpha. A plain average over the 13 pixels would give about 117 red and
    // 137 green instead of 255 and 0.
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    // The integer division gives 117 and the exact value is 117.7, so the tolerance of 1 accepts
    // rounding either way.
    EXPECT_NEAR(middle[3], 255 * 6 / 13, 1);
    EXPECT_EQ(At(*image, 2, 0)[3], 0);
}

TEST(ShrunkPng, RefusesWhatTheGuardRefusesAndNeverEnlarges)
{
    const MCFormatData png = Halves(PNG_FORMAT_RGB, {1, 2, 3}, {4, 5, 6});
    // The limit counts the pixels of the source, 800 here, not the 8 asked for.
    EXPECT_FALSE(DecodePngShrunk(png, 40 * 20 - 1, 4, 2)) << "over the pixel limit";
    EXPECT_FALSE(DecodePngShrunk(png, 1u << 20, 41, 20)) << "wider than the picture";
    EXPECT_FALSE(DecodePngShrunk(png, 1u << 20, 0, 1));
    // The picture's own size is the largest that may be asked for. Its last pixel shows that the
    // final row and column are filled.
    const std::optional<RgbaImage> same = DecodePngShrunk(png, 1u << 20, 40, 20);
    ASSERT_TRUE(same);
    EXPECT_EQ(At(*same, 39, 19), (Rgba{4, 5, 6, 255}));
    // The 20 bytes dropped are the 12-byte end chunk and 8 bytes before it. The header stays
    // whole, so the refusal has to come from reading the data.
    std::vector<uint8_t> cut(png.GetBytes(), png.GetBytes() + png.GetSize() - 20);
    EXPECT_FALSE(DecodePngShrunk(MCFormatData(png.id, cut.data(), cut.size()), 1u << 20, 4, 2))
        << "a PNG cut short";
}
