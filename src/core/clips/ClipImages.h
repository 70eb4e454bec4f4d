#pragma once

// Pictures of clips without the GUI toolkit: the PNG of a "PNG" or
// "image/png" format decoded through libpng, and the 24-bit device-independent
// bitmap built from it for programs that only paste CF_DIB. Turning pictures
// into toolkit images and bitmaps is the GUI layer's job (kit/ClipBitmap.h).

#include "core/util/ByteParsers.h"

#include <cstdint>
#include <optional>
#include <vector>

class MCFormatData;

struct RgbaImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;       // the PNG carries alpha or a transparent colour
    std::vector<uint8_t> pixels; // RGBA, rows top-down
};

// The PNG guard, then the whole image decoded one row at a time: the size
// of a picture that decodes, without holding its pixels. A header alone
// says nothing about the data behind it (a PNG cut short still has one).
std::optional<PngHeader> DecodablePngSize(const MCFormatData& format, uint64_t pixelLimit);

// The PNG guard, then a full decode; nullopt when either fails.
std::optional<RgbaImage> DecodePngFormat(const MCFormatData& format, uint64_t pixelLimit);

// A CF_DIB block: 40-byte header (positive height, 24 bits, uncompressed),
// rows bottom-up as blue, green, red, each padded to 4 bytes; every pixel
// composited over white.
std::vector<uint8_t> MakeDib24(const RgbaImage& image);
