/*
 * Checks and decodes the PNG bytes of a clip format and builds a 24-bit bitmap from decoded
 * pixels. Both PNG entry points go through BeginRead, which applies the pixel limit before libpng
 * gets the data. From there one streams the rows through a single buffer just to see whether they
 * decode, while the other allocates the full RGBA picture that MakeDib24 can take.
 */
#include "core/clips/ClipImages.h"

#include "core/clips/PngMemoryRead.h"
#include "core/clips/ClipData.h"

#include <png.h>

#include <cstring>

namespace {

// Owns libpng's simplified-read state: the structure must be zeroed and carry the version before
// use, and the destructor frees it on every early return.
struct PngReader
{
    png_image image;
    PngReader() { std::memset(&image, 0, sizeof image); image.version = PNG_IMAGE_VERSION; }
    ~PngReader() { png_image_free(&image); }
};

// libpng keeps warnings and errors in the image's message: nothing is logged.
bool BeginRead(PngReader& reader, const MCFormatData& format, uint64_t pixelLimit, PngHeader& header)
{
    const auto guard = CheckPngHeader(format.GetBytes(), format.GetSize(), pixelLimit);
    if (!guard)
        return false;
    if (!png_image_begin_read_from_memory(&reader.image, format.GetBytes(), format.GetSize()))
        return false;
    // The limit was applied to the guard's dimensions, while the pixel buffer is later sized from
    // libpng's, so the two must agree.
    if (reader.image.width != guard->width || reader.image.height != guard->height)
        return false;
    header = *guard;
    return true;
}

// Shifts rather than copies, so the byte order does not depend on the host: 40 becomes 28 00 00 00
// in hex.
void WriteLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

namespace {

using pngread::IgnoreWarning;
using pngread::MemorySource;
using pngread::ReadFromMemory;
using pngread::StopOnError;

// Plain C frame: libpng leaves it by longjmp, so nothing in it may need a
// destructor.
bool DecodesRowByRow(const uint8_t* data, size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    MemorySource source{data, size, 0};
    // Both are changed after setjmp and read after a longjmp; without volatile their values would
    // be indeterminate then.
    png_bytep volatile row = nullptr;
    bool volatile ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadFromMemory);
        png_read_info(png, info);
        // Gives 7 for an interlaced picture and 1 otherwise. It must precede png_read_update_info,
        // after which the row size is final.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
        const png_uint_32 height = png_get_image_height(png, info);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, row, nullptr);
        // What follows the pixels (IEND) is not read: the decoder that makes
        // the pictures stops there too.
        ok = true;
    }
    // Reached after success and after an error alike, so the row is freed here and not inside the
    // block.
    if (row)
        png_free(png, row);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

} // namespace

std::optional<PngHeader> DecodablePngSize(const MCFormatData& format, uint64_t pixelLimit)
{
    PngReader reader;
    PngHeader header;
    if (!BeginRead(reader, format, pixelLimit, header))
        return std::nullopt;
    // Starts again from the first byte with its own read state; the reader above served only for
    // the header checks.
    if (!DecodesRowByRow(format.GetBytes(), format.GetSize()))
        return std::nullopt;
    return header;
}

std::optional<RgbaImage> DecodePngFormat(const MCFormatData& format, uint64_t pixelLimit)
{
    PngReader reader;
    PngHeader header;
    if (!BeginRead(reader, format, pixelLimit, header))
        return std::nullopt;
    RgbaImage out;
    out.width = header.width;
    out.height = header.height;
    // Must be read before the format is overwritten with RGBA, which always has the alpha flag.
    // PNG_IMAGE_SIZE in turn depends on the new format, 4 bytes a pixel.
    out.hasAlpha = (reader.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    reader.image.format = PNG_FORMAT_RGBA;
    out.pixels.resize(size_t(PNG_IMAGE_SIZE(reader.image)));
    // A stride of 0 means rows without padding, as MakeDib24 expects; no background is needed
    // because alpha is kept.
    if (!png_image_finish_read(&reader.image, nullptr, out.pixels.data(), 0, nullptr))
        return std::nullopt;
    return out;
}

std::vector<uint8_t> MakeDib24(const RgbaImage& image)
{
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, padded to 16.
    const size_t stride = (3 * size_t(image.width) + 3) & ~size_t(3);
    const size_t bits = stride * image.height;
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // compression 0 for uncompressed.
    std::vector<uint8_t> dib(40 + bits, 0);
    WriteLe32(&dib[0], 40);
    WriteLe32(&dib[4], image.width);
    WriteLe32(&dib[8], image.height);
    dib[12] = 1;  // planes
    dib[14] = 24; // bit count
    WriteLe32(&dib[20], uint32_t(bits));
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.pixels.data() + size_t(y) * image.width * 4;
        uint8_t* dst = dib.data() + 40 + size_t(image.height - 1 - y) * stride;
        for (uint32_t x = 0; x < image.width; ++x, src += 4, dst += 3) {
            const unsigned a = image.hasAlpha ? src[3] : 255;
            // Adding 127 rounds to nearest: c = 100 with a = 128 gives 45312 / 255 = 177, and a =
            // 0 gives white whatever the colour.
            auto over = [a](unsigned c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
            dst[0] = over(src[2]);
            dst[1] = over(src[1]);
            dst[2] = over(src[0]);
        }
    }
    return dib;
}
