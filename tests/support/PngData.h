#pragma once

// PNG files made in memory, for tests of image clips.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

// Encodes pixels (rows top-down) laid out as libpng's simplified `format`
// says (PNG_FORMAT_RGBA, PNG_FORMAT_RGB, PNG_FORMAT_GRAY ...); empty when
// libpng refuses.
inline std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::uint8_t>& pixels,
                                           std::uint32_t format = PNG_FORMAT_RGBA)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

} // namespace testsupport
