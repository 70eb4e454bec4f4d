// Pictures of clips as toolkit images and bitmaps.

#include "kit/ClipBitmap.h"
#include "support/PngData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v lowest byte first at offset at, so 0x00FF0000 is stored as 00 00 FF 00. The vector must
// already hold at + 4 bytes, as nothing here grows it.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A w x h DIB; pixels given top row first as B, G, R(, A).
Bytes Dib(int32_t w, int32_t h, uint16_t bits, uint32_t headerSize, const Bytes& topDownPixels, bool storeTopDown)
{
    // Each DIB row is rounded up to a multiple of four bytes: 2 pixels of 24 bits give (48 + 31) /
    // 32 * 4 = 8 bytes for 6 bytes of colour. The padding stays zero.
    const size_t stride = (size_t(bits) * w + 31) / 32 * 4;
    const size_t bpp = bits / 8;
    Bytes b(headerSize + stride * h, 0);
    Put32(b, 0, headerSize);
    Put32(b, 4, uint32_t(w));
    // A negative height marks rows stored from the top down, so -2 goes in as 0xFFFFFFFE.
    Put32(b, 8, uint32_t(storeTopDown ? -h : h));
    b[12] = 1;
    b[14] = uint8_t(bits);
    // Only headers long enough to contain the red, green, blue and alpha masks get them; a 40-byte
    // header ends before offset 40, where pixels begin.
    if (headerSize >= 56) {
        Put32(b, 40, 0x00FF0000);
        Put32(b, 44, 0x0000FF00);
        Put32(b, 48, 0x000000FF);
        Put32(b, 52, 0xFF000000);
    }
    for (int32_t y = 0; y < h; ++y) {
        // With h = 2 and bottom-up storage, the top source row (y = 0) lands in stored row 1.
        const int32_t row = storeTopDown ? y : h - 1 - y;
        std::memcpy(&b[headerSize + size_t(row) * stride], &topDownPixels[size_t(y) * w * bpp], size_t(w) * bpp);
    }
    return b;
}

MCFormatData Format(uint32_t id, const Bytes& b)
{
    return MCFormatData(id, b.data(), b.size());
}

Bytes Png(uint32_t w, uint32_t h, const Bytes& rgba)
{
    return testsupport::EncodePng(w, h, rgba);
}

} // namespace

TEST(ClipBitmap, DibRowsInEitherOrder)
{
    // Top row red, bottom row blue (B, G, R).
    const Bytes pixels = {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0};
    for (bool topDown : {false, true}) {
        const wxImage image = ImageFromDibFormat(Format(CF_DIB, Dib(2, 2, 24, 40, pixels, topDown)));
        ASSERT_TRUE(image.IsOk()) << topDown;
        EXPECT_EQ(image.GetWidth(), 2);
        EXPECT_EQ(image.GetHeight(), 2);
        EXPECT_EQ(image.GetRed(0, 0), 255) << topDown;
        EXPECT_EQ(image.GetBlue(0, 1), 255) << topDown;
        EXPECT_FALSE(image.HasAlpha());
    }
    Bytes cut = Dib(2, 2, 24, 40, pixels, false);
    // The buffer shrinks from 40 + 2 * 8 = 56 bytes to 55. The lost byte is mere row padding, yet
    // a picture shorter than its header promises must be refused.
    cut.pop_back();
    EXPECT_FALSE(ImageFromDibFormat(Format(CF_DIB, cut)).IsOk());
}

TEST(ClipBitmap, ArgbDibKeepsItsAlpha)
{
    // One half-transparent green pixel, one opaque white one.
    const Bytes pixels = {0, 255, 0, 128, 255, 255, 255, 255};
    const wxImage image = ImageFromDibFormat(Format(CF_DIBV5, Dib(2, 1, 32, 124, pixels, false)));
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasAlpha());
    // Green stays 255 beside an alpha of 128, so the colour must not be scaled by the alpha.
    EXPECT_EQ(image.GetGreen(0, 0), 255);
    EXPECT_EQ(image.GetAlpha(0, 0), 128);
    EXPECT_EQ(image.GetAlpha(1, 0), 255);
}

TEST(ClipBitmap, PngWithAlphaAndItsGuard)
{
    const Bytes rgba = {255, 0, 0, 255, 0, 0, 255, 0};
    const wxImage image = ImageFromPngFormat(Format(GetFormatIdFromName(kFormatPng), Png(2, 1, rgba)), kPicturePixelLimit);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetRed(0, 0), 255);
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(1, 0), 0);
    // The same PNG of 2 * 1 = 2 pixels fails once the limit is 1, which ties the refusal to the
    // limit and not to the data.
    EXPECT_FALSE(ImageFromPngFormat(Format(GetFormatIdFromName(kFormatPng), Png(2, 1, rgba)), 1).IsOk());
}

TEST(ClipBitmap, FirstPictureThatDecodes)
{
    EXPECT_FALSE(GetBitmapFromClip(nullptr).IsOk());

    auto clip = std::make_shared<MCContentDataBase>();
    // These bytes carry the PNG format but cannot be decoded, so the search has to go on to the
    // next picture.
    clip->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), "not a png at all, not at all!!!!!", 33));
    const Bytes pixels(3 * 5 * 4, 0x40);
    // The DIB is 5 wide and the later PNG 3 wide, so the width alone tells which format supplied
    // the bitmap.
    const Bytes dib = Dib(5, 4, 24, 40, Bytes(5 * 4 * 3, 0x40), false);
    clip->AddFormat(std::make_shared<MCFormatData>(CF_DIB, dib.data(), dib.size()));
    const wxBitmap fromDib = GetBitmapFromClip(clip);
    ASSERT_TRUE(fromDib.IsOk());
    EXPECT_EQ(fromDib.GetWidth(), 5);

    const Bytes png = Png(3, 5, pixels);
    clip->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatImagePng), png.data(), png.size()));
    // The valid PNG was added last and still wins, so the order of adding does not decide. The
    // broken PNG is still in the clip and is passed over again.
    const wxBitmap fromPng = GetBitmapFromClip(clip);
    ASSERT_TRUE(fromPng.IsOk());
    EXPECT_EQ(fromPng.GetWidth(), 3) << "image/png comes before the DIB";

    auto text = MakeTextClip("no picture");
    EXPECT_FALSE(GetBitmapFromClip(text).IsOk());
}
