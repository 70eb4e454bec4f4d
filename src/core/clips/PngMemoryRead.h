#pragma once

// libpng reading from a byte buffer: the source, its read callback and the
// error handlers shared by the PNG decoders of clips.

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pngread {

struct MemorySource
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

inline void ReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->pos)
        png_error(png, "data ends early");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

[[noreturn]] inline void StopOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void IgnoreWarning(png_structp, png_const_charp) {}

} // namespace pngread
