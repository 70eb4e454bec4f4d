#pragma once

// Bounds-checked readers of the binary clipboard blocks a clip may carry:
// PNG headers, device-independent bitmaps (DIB) and dropped-file lists
// (DROPFILES). They never read outside the given bytes; a malformed block
// gives an empty result ("cannot read").

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Limits applied before any image decoder runs.
inline constexpr uint32_t kMaxImageSide = 8000;
inline constexpr size_t kMaxPngBytes = 64u * 1024 * 1024;
inline constexpr size_t kMaxDibBytes = 256001148; // 8000·8000·4 + header + colour table
inline constexpr uint64_t kPicturePixelLimit = 64000000;
inline constexpr uint64_t kPastePixelLimit = 10000000;

struct PngHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
};

// The bytes of a PNG's rows once decoded (without their filter bytes).
uint64_t PngRowBytes(const PngHeader& header);

// The PNG guard: more than 32 and at most kMaxPngBytes bytes, the signature,
// a first chunk IHDR of length 13, both sides 1..kMaxImageSide and
// width·height within pixelLimit.
std::optional<PngHeader> CheckPngHeader(const uint8_t* data, size_t size, uint64_t pixelLimit);

// What the DIB guard found out about a CF_DIB or CF_DIBV5 block.
struct DibHeader
{
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0; // colour table entries actually present
    size_t bitsOffset = 0;   // of the pixel bits within the block
    size_t bitsSize = 0;
    // 32 bits with the masks red 0x00FF0000, green 0x0000FF00, blue
    // 0x000000FF and alpha 0xFF000000 in a header of 56 bytes or more.
    bool argbMasks = false;
};

// The DIB guard: header size, planes, sides, bit count and compression, the
// colour table and the pixel bits all within the block.
std::optional<DibHeader> CheckDibHeader(const uint8_t* data, size_t size);

// The block of a checked DIB with a BMP file header in front, ready for a
// BMP decoder. An uncompressed 32-bit block with ARGB masks is marked as bit
// fields so that the decoder keeps its alpha.
std::vector<uint8_t> MakeBmpFileFromDib(const uint8_t* data, size_t size, const DibHeader& header);

// The alpha bytes of a checked 32-bit DIB, one per pixel, rows top-down;
// empty for other bit counts.
std::vector<uint8_t> ExtractDibAlpha(const uint8_t* data, size_t size, const DibHeader& header);

// Width and height (made positive) from a bitmap information header of at
// least 40 bytes; nullopt when the block is shorter.
struct DibSize
{
    int64_t width = 0;
    int64_t height = 0;
};
std::optional<DibSize> ReadDibSize(const uint8_t* data, size_t size);

// The names of a DROPFILES block (20-byte header: offset of the list, then a
// wide-names flag as its fifth 32-bit value). Names are NUL-terminated, the
// list ends with an empty name or the end of the block; wide names are
// UTF-16LE, 8-bit names UTF-8. nullopt when the header or a name runs past
// the block. Empty names are skipped.
std::optional<std::vector<wxString>> ParseDropFiles(const uint8_t* data, size_t size);

// The complete names of a DROPFILES block up to the first that runs past
// the block; none when the header is unusable.
std::vector<wxString> ReadableDropFiles(const uint8_t* data, size_t size);

// The one name of a DROPFILES block that lists exactly one non-empty file of
// at most PATH_MAX units; empty otherwise.
wxString GetSingleDroppedFile(const uint8_t* data, size_t size);

// The user's temporary folder on Linux: $TMPDIR when set and not empty,
// otherwise /tmp; without trailing separators.
wxString GetUserTempFolder();

// True only for a normalised absolute path inside the temporary folder, on a
// local ("fixed") file system, that no longer exists while every folder on
// the way to it does and is no symbolic link. Paths compare case-sensitively.
bool IsMissingTempFile(const wxString& path);
