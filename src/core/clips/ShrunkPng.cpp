/*
 * Decodes a PNG directly to a smaller size by averaging the source pixels that fall on each target
 * pixel. libpng delivers one row at a time to a RowAverager, which holds the sums of a single
 * target row and writes it out once its last source row is in, so the full-size picture is not
 * kept. Interlaced pictures do not arrive as finished rows from top to bottom; they are decoded
 * whole and then sent through the same averager.
 */
#include "core/clips/ShrunkPng.h"

#include "core/clips/PngMemoryRead.h"
#include "core/util/ByteParsers.h"
#include "core/clips/ClipData.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Sums of the source pixels that fall on one target row: colours weighted
// by their alpha, so that transparent pixels lend no colour.
class RowAverager
{
public:
    // The output must have its size and pixels before this runs: the sums are sized from its
    // width, and Emit writes into it through the reference.
    RowAverager(uint32_t sourceWidth, RgbaImage& out)
        : m_sourceWidth(sourceWidth), m_out(out), m_sums(size_t(out.width) * 4, 0), m_count(out.width, 0)
    {
        // Shrinking 5 columns to 2 sends source columns 0 to 2 to target 0 and 3 to 4 to target 1.
        // The product is made in 64 bits so that it cannot overflow.
        m_columnOf.resize(sourceWidth);
        for (uint32_t x = 0; x < sourceWidth; ++x)
            m_columnOf[x] = uint32_t(uint64_t(x) * out.width / sourceWidth);
    }

    void Add(const uint8_t* rgba)
    {
        for (uint32_t x = 0; x < m_sourceWidth; ++x, rgba += 4) {
            const uint32_t c = m_columnOf[x];
            uint64_t* s = &m_sums[size_t(c) * 4];
            const unsigned a = rgba[3];
            s[0] += uint64_t(rgba[0]) * a;
            s[1] += uint64_t(rgba[1]) * a;
            s[2] += uint64_t(rgba[2]) * a;
            s[3] += a;
            ++m_count[c];
        }
    }

    // Colours are divided by the alpha sum, alpha by the pixel count, each rounded to nearest. An
    // opaque red 255 next to a fully transparent pixel gives red 65152 / 255 = 255 and alpha 256 /
    // 2 = 128. With no alpha at all the colour is 0.
    void Emit(uint32_t row)
    {
        uint8_t* dst = m_out.pixels.data() + size_t(row) * m_out.width * 4;
        for (uint32_t c = 0; c < m_out.width; ++c, dst += 4) {
            uint64_t* s = &m_sums[size_t(c) * 4];
            const uint64_t n = std::max<uint64_t>(1, m_count[c]);
            for (int k = 0; k < 3; ++k)
                dst[k] = s[3] ? uint8_t((s[k] + s[3] / 2) / s[3]) : 0;
            dst[3] = uint8_t((s[3] + n / 2) / n);
            // The sums start again from zero for the next target row.
            std::fill(s, s + 4, 0);
            m_count[c] = 0;
        }
    }

private:
    uint32_t m_sourceWidth;
    RgbaImage& m_out;
    std::vector<uint32_t> m_columnOf;
    std::vector<uint64_t> m_sums;
    std::vector<uint64_t> m_count;
};

using pngread::IgnoreWarning;
using pngread::MemorySource;
using pngread::ReadFromMemory;
using pngread::StopOnError;

enum class RowRead { Done, Interlaced, Failed };

// Plain C frame: libpng leaves it by longjmp, so nothing in it may need a
// destructor; the averager and the row live in the caller.
RowRead ReadRows(const uint8_t* data, size_t size, uint32_t width, uint32_t height, RowAverager& averager,
                 std::vector<uint8_t>& row, uint32_t outHeight, bool& hasAlpha)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!png)
        return RowRead::Failed;
    png_infop info = png_create_info_struct(png);
    MemorySource source{data, size, 0};
    // Volatile because it may change between setjmp and a longjmp, after which an ordinary local
    // would have no definite value. It starts as Failed, so an error at any point before the last
    // row reports failure.
    RowRead volatile result = RowRead::Failed;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadFromMemory);
        png_read_info(png, info);
        // The averager's columns and the row buffer follow the size found by the caller, so a
        // different one must not be read.
        if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height) {
            result = RowRead::Failed;
        } else if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
            // Returned before a row is added, so the caller can go on with the same, still empty
            // averager.
            result = RowRead::Interlaced;
        } else {
            const int type = png_get_color_type(png, info);
            // Asked before the conversions below change the format. A tRNS chunk counts as alpha
            // because the expansion turns it into an alpha channel.
            hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
            // These bring every colour type to 8-bit RGBA; pictures without alpha get an opaque
            // 0xff.
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            if (png_get_rowbytes(png, info) == size_t(width) * 4) {
                row.resize(size_t(width) * 4);
                // Going from 5 rows to 2, the quotient first exceeds target at y = 2 (6 / 5 = 1)
                // and again at y = 4 (10 / 5 = 2). As outHeight is at most height, it grows by at
                // most one a row, so one Emit is enough.
                uint32_t target = 0;
                for (uint32_t y = 0; y < height; ++y) {
                    png_read_row(png, row.data(), nullptr);
                    averager.Add(row.data());
                    // The last source row of this target row.
                    if (uint64_t(y + 1) * outHeight / height > target)
                        averager.Emit(target++);
                }
                result = RowRead::Done;
            }
        }
    }
    // Reached after success and after a longjmp alike, so libpng's structures are freed on both
    // ways.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return result;
}

} // namespace

std::optional<RgbaImage> DecodePngShrunk(const MCFormatData& format, uint64_t pixelLimit, uint32_t width,
                                         uint32_t height)
{
    const auto header = CheckPngHeader(format.GetBytes(), format.GetSize(), pixelLimit);
    // Enlarging is refused: with more target than source columns or rows, some would receive no
    // pixel.
    if (!header || width < 1 || height < 1 || width > header->width || height > header->height)
        return std::nullopt;
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height * 4, 0);
    RowAverager averager(header->width, out);
    std::vector<uint8_t> row;
    bool hasAlpha = false;
    switch (ReadRows(format.GetBytes(), format.GetSize(), header->width, header->height, averager, row, height,
                     hasAlpha)) {
    case RowRead::Done:
        out.hasAlpha = hasAlpha;
        return out;
    case RowRead::Failed:
        return std::nullopt;
    case RowRead::Interlaced:
        break;
    }
    std::optional<RgbaImage> whole = DecodePngFormat(format, pixelLimit);
    if (!whole)
        return std::nullopt;
    uint32_t target = 0;
    for (uint32_t y = 0; y < whole->height; ++y) {
        averager.Add(whole->pixels.data() + size_t(y) * whole->width * 4);
        if (uint64_t(y + 1) * height / whole->height > target)
            averager.Emit(target++);
    }
    out.hasAlpha = whole->hasAlpha;
    return out;
}
