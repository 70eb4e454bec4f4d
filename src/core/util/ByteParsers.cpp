/*
 * Checks and decodes PNG headers, DIB blocks and dropped-file lists held in memory, and tells
 * whether a path names a temporary file that is gone. Multi-byte fields are put together from
 * single bytes, after the length of the block has been compared with the offsets they need.
 * CheckDibHeader works out where a DIB's colour table ends and its pixels start;
 * MakeBmpFileFromDib and ExtractDibAlpha build on that result, so it has to run first, on the same
 * block. ParseDropFiles and ReadableDropFiles share one walk over the list and differ in what they
 * make of a damaged one.
 */
#include "core/util/ByteParsers.h"

#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Going byte by byte works at any alignment and on any host byte order. Each byte is widened to
// unsigned first, as a byte of 0x80 or more shifted by 24 would reach the sign bit of an int. The
// helpers here check no length: the caller must have done so.
uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t ReadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

// The Windows limit of 260 units per name stands for PATH_MAX here.
constexpr size_t kMaxNameUnits = PATH_MAX;

wxString NameFromUtf16(const uint8_t* p, size_t units)
{
    std::u16string s(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        s[i] = char16_t(ReadLe16(p + 2 * i));
    wxString out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The test of i + 1 keeps a high surrogate at the end of
        // the name from reading past it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner is no character, so U+FFFD takes its place.
            c = 0xFFFD;
        }
        out += wxUniChar(c);
    }
    return out;
}

// Linux file names are bytes; the desktop writes them as UTF-8.
wxString NameFrom8Bit(const uint8_t* p, size_t bytes)
{
    wxString s = wxString::FromUTF8(reinterpret_cast<const char*>(p), bytes);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8; such a name is then taken
    // byte for character instead of being lost.
    if (s.empty() && bytes > 0)
        s = wxString::From8BitData(reinterpret_cast<const char*>(p), bytes);
    return s;
}

} // namespace

std::optional<PngHeader> CheckPngHeader(const uint8_t* data, size_t size, uint64_t pixelLimit)
{
    static const uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                       0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // More than 32 bytes also covers the reads below, which reach up to byte 25.
    if (!data || size <= 32 || size > kMaxPngBytes)
        return std::nullopt;
    if (std::memcmp(data, kStart, sizeof kStart) != 0)
        return std::nullopt;
    PngHeader h{ReadBe32(data + 16), ReadBe32(data + 20), data[24], data[25]};
    if (h.width == 0 || h.height == 0 || h.width > kMaxImageSide || h.height > kMaxImageSide)
        return std::nullopt;
    // One side is widened first so that the product is formed in 64 bits.
    if (uint64_t(h.width) * h.height > pixelLimit)
        return std::nullopt;
    return h;
}

uint64_t PngRowBytes(const PngHeader& header)
{
    // Grey, -, RGB, palette, grey with alpha, -, RGBA.
    static const uint8_t kChannels[7] = {1, 1, 3, 1, 2, 1, 4};
    const uint64_t channels = header.colourType < 7 ? kChannels[header.colourType] : 1;
    // A bit depth of 0 counts as 1. Rows are rounded up to whole bytes one by one: 5 grey pixels
    // of 1 bit take 1 byte, so 3 such rows take 3 bytes, not 2.
    const uint64_t bits = uint64_t(header.width) * channels * std::max<uint8_t>(header.bitDepth, 1);
    return (bits + 7) / 8 * header.height;
}

std::optional<DibHeader> CheckDibHeader(const uint8_t* data, size_t size)
{
    // The 40 bytes of the smallest header accepted cover every fixed field read below; the larger
    // headers start with the same fields.
    if (!data || size < 40 || size > kMaxDibBytes)
        return std::nullopt;
    DibHeader h;
    h.headerSize = ReadLe32(data);
    switch (h.headerSize) {
    case 40: case 52: case 56: case 108: case 124: break;
    default: return std::nullopt;
    }
    if (size < h.headerSize)
        return std::nullopt;
    h.width = int32_t(ReadLe32(data + 4));
    h.height = int32_t(ReadLe32(data + 8));
    const uint16_t planes = ReadLe16(data + 12);
    h.bitCount = ReadLe16(data + 14);
    h.compression = ReadLe32(data + 16);
    const uint32_t imageSize = ReadLe32(data + 20);
    const uint32_t used = ReadLe32(data + 32);

    // Widened before the sign is changed, since the lowest int32_t has no positive counterpart.
    const int64_t absHeight = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
    if (planes != 1 || h.width <= 0 || h.width > int32_t(kMaxImageSide) || h.height == 0 || absHeight > kMaxImageSide)
        return std::nullopt;
    switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
    }
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (h.compression == kBiBitfields) {
        if (h.bitCount != 16 && h.bitCount != 32)
            return std::nullopt;
    } else if (h.compression == kBiRle8) {
        // Run-length coded bitmaps are stored bottom-up only, so a negative height is refused with
        // them.
        if (h.bitCount != 8 || h.height < 0)
            return std::nullopt;
    } else if (h.compression == kBiRle4) {
        if (h.bitCount != 4 || h.height < 0)
            return std::nullopt;
    } else if (h.compression != kBiRgb) {
        return std::nullopt;
    }

    if (h.bitCount <= 8) {
        const uint32_t full = 1u << h.bitCount;
        if (used > full)
            return std::nullopt;
        // A count of 0 stands for the full table: at 4 bits that is 16 entries, 64 bytes.
        h.colorsUsed = used == 0 ? full : used;
    } else {
        if (used > 256)
            return std::nullopt;
        h.colorsUsed = used;
    }

    uint64_t offset = uint64_t(h.headerSize) + 4ull * h.colorsUsed;
    // With the 40-byte header the three colour masks of 4 bytes each follow it; the larger headers
    // hold them inside.
    if (h.headerSize == 40 && h.compression == kBiBitfields)
        offset += 12;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes. Run-length data has no such fixed size, so the size stated in the header is used.
    const uint64_t bits = rle ? uint64_t(imageSize)
                              : (uint64_t(h.bitCount) * uint64_t(h.width) + 31) / 32 * 4 * uint64_t(absHeight);
    // The offset is compared first; otherwise the unsigned subtraction could wrap round and let a
    // short block through.
    if (size < offset || size - offset < bits)
        return std::nullopt;
    h.bitsOffset = size_t(offset);
    h.bitsSize = size_t(bits);

    // The masks lie at bytes 40 to 55, hence the header size is tested before they are read.
    h.argbMasks = h.bitCount == 32 && h.headerSize >= 56 && ReadLe32(data + 40) == 0x00FF0000u
        && ReadLe32(data + 44) == 0x0000FF00u && ReadLe32(data + 48) == 0x000000FFu
        && ReadLe32(data + 52) == 0xFF000000u;
    return h;
}

std::vector<uint8_t> MakeBmpFileFromDib(const uint8_t* data, size_t size, const DibHeader& header)
{
    std::vector<uint8_t> file(14 + size);
    file[0] = 'B';
    file[1] = 'M';
    WriteLe32(&file[2], uint32_t(size + 14));
    // The file counts its pixel offset from its own start, 14 bytes before the block: a plain
    // 40-byte header with no colour table gives 54.
    WriteLe32(&file[10], uint32_t(header.bitsOffset + 14));
    std::memcpy(file.data() + 14, data, size);
    // Only the copy is changed, at byte 16 of the DIB header. The pixel offset stays right because
    // argbMasks implies a header of at least 56 bytes, which already contains the masks.
    if (header.argbMasks && header.compression == kBiRgb)
        WriteLe32(&file[14 + 16], kBiBitfields);
    return file;
}

std::vector<uint8_t> ExtractDibAlpha(const uint8_t* data, size_t size, const DibHeader& header)
{
    if (header.bitCount != 32 || header.width <= 0 || header.height == 0)
        return {};
    const size_t width = size_t(header.width);
    const size_t height = header.height < 0 ? size_t(-int64_t(header.height)) : size_t(header.height);
    const size_t stride = width * 4;
    // Compared again with the size given here, as the header arrives separately from the bytes.
    if (header.bitsOffset > size || size - header.bitsOffset < stride * height)
        return {};
    std::vector<uint8_t> alpha(width * height);
    for (size_t y = 0; y < height; ++y) {
        // A positive height means the last row comes first in memory: of 3 rows, output row 0 is
        // read from stored row 2. The alpha is the fourth byte of each pixel, hence the + 3 below.
        const size_t row = header.height > 0 ? height - 1 - y : y;
        const uint8_t* src = data + header.bitsOffset + row * stride + 3;
        for (size_t x = 0; x < width; ++x)
            alpha[y * width + x] = src[4 * x];
    }
    return alpha;
}

std::optional<DibSize> ReadDibSize(const uint8_t* data, size_t size)
{
    if (!data || size < 40)
        return std::nullopt;
    DibSize s;
    s.width = int32_t(ReadLe32(data + 4));
    s.height = int32_t(ReadLe32(data + 8));
    if (s.height < 0)
        s.height = -s.height;
    return s;
}

namespace {

// Walks a DROPFILES block; `complete` tells whether every name and the
// header were intact.
std::vector<wxString> WalkDropFiles(const uint8_t* data, size_t size, bool& complete)
{
    complete = false;
    std::vector<wxString> names;
    if (!data || size < 20)
        return names;
    const size_t offset = ReadLe32(data);
    const bool wide = ReadLe32(data + 16) != 0;
    // Wide names must start at an even offset.
    if (offset < 20 || offset >= size || (wide && offset % 2 != 0))
        return names;

    const size_t unit = wide ? 2 : 1;
    size_t pos = offset;
    // pos never passes size, because it only moves beyond a terminator that was read whole; the
    // subtraction cannot wrap. Running out of bytes right after a terminator also ends the list
    // properly.
    while (size - pos >= unit) {
        size_t end = pos;
        bool terminated = false;
        for (; size - end >= unit; end += unit) {
            if (wide ? ReadLe16(data + end) == 0 : data[end] == 0) {
                terminated = true;
                break;
            }
        }
        // The last name is cut off: the names before it are handed back, but complete stays false,
        // so ParseDropFiles rejects the block while ReadableDropFiles keeps them.
        if (!terminated)
            return names;
        if (end == pos)
            break; // the empty name that ends the list
        names.push_back(wide ? NameFromUtf16(data + pos, (end - pos) / 2) : NameFrom8Bit(data + pos, end - pos));
        pos = end + unit;
    }
    complete = true;
    return names;
}

} // namespace

std::optional<std::vector<wxString>> ParseDropFiles(const uint8_t* data, size_t size)
{
    bool complete = false;
    std::vector<wxString> names = WalkDropFiles(data, size, complete);
    if (!complete)
        return std::nullopt;
    return names;
}

std::vector<wxString> ReadableDropFiles(const uint8_t* data, size_t size)
{
    bool complete = false;
    return WalkDropFiles(data, size, complete);
}

wxString GetSingleDroppedFile(const uint8_t* data, size_t size)
{
    if (!data || size < 20)
        return wxString();
    const size_t offset = ReadLe32(data);
    const bool wide = ReadLe32(data + 16) != 0;
    if (offset < 20 || offset >= size)
        return wxString();
    if (!wide) {
        const size_t limit = std::min(size - offset, kMaxNameUnits);
        const void* nul = std::memchr(data + offset, 0, limit);
        if (!nul)
            return wxString();
        const size_t end = static_cast<const uint8_t*>(nul) - data;
        // The byte after the name's NUL must be there and be NUL too, the empty name that ends the
        // list. Anything else means a second file or a cut-off list.
        if (end == offset || end + 1 >= size || data[end + 1] != 0)
            return wxString();
        return NameFrom8Bit(data + offset, end - offset);
    }
    if (offset % 2 != 0)
        return wxString();
    const size_t units = std::min((size - offset) / 2, kMaxNameUnits);
    for (size_t i = 0; i < units; ++i) {
        if (ReadLe16(data + offset + 2 * i) != 0)
            continue;
        // i is below units, so next is at most size and the subtraction below cannot wrap.
        const size_t next = offset + 2 * (i + 1);
        if (i == 0 || size - next < 2 || ReadLe16(data + next) != 0)
            return wxString();
        return NameFromUtf16(data + offset, i);
    }
    return wxString();
}

wxString GetUserTempFolder()
{
    wxString dir;
    if (!wxGetEnv("TMPDIR", &dir) || dir.empty())
        dir = "/tmp";
    // "/tmp//" becomes "/tmp", while "/" alone is kept.
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    return dir;
}

namespace {

// Network and removable-media file systems; everything else counts as the
// "fixed drive" of the Windows rule (tmpfs, ext4, btrfs, xfs, overlay ...).
bool IsFixedFileSystem(const char* path)
{
    struct statfs fs;
    if (statfs(path, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x65735546:  // FUSE (sshfs, gvfs ...)
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
        return false;
    default:
        return true;
    }
}

// What the Windows full-path query would leave unchanged: absolute, no empty,
// "." or ".." components, no trailing separator.
bool IsNormalisedAbsolute(const wxString& path)
{
    if (path.length() < 2 || path[0] != '/' || path.Last() == '/')
        return false;
    // The C calls that take this path would stop at a NUL and look at a shorter one.
    if (path.find(wxUniChar(0)) != wxString::npos)
        return false;
    size_t start = 1;
    while (start <= path.length()) {
        size_t end = path.find('/', start);
        if (end == wxString::npos)
            end = path.length();
        const wxString part = path.Mid(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsMissingTempFile(const wxString& path)
{
    const wxString temp = GetUserTempFolder();
    if (temp.empty() || temp[0] != '/' || temp.length() >= PATH_MAX)
        return false;
    // The separator belongs to the prefix, so that "/tmp2/a" does not count as inside "/tmp".
    const wxString prefix = temp == "/" ? temp : temp + "/";
    if (prefix.length() >= path.length() || !path.StartsWith(prefix))
        return false;

    // The prefix alone would let "/tmp/../etc/a" through.
    if (!IsNormalisedAbsolute(path))
        return false;
    const wxScopedCharBuffer bytes = path.fn_str();
    if (!bytes.data() || bytes.length() == 0 || bytes.length() >= PATH_MAX)
        return false;
    // Asked of the temporary folder, since the path itself may no longer exist.
    if (!IsFixedFileSystem(temp.fn_str()))
        return false;

    const std::string full(bytes.data(), bytes.length());
    size_t pos = 0;
    for (;;) {
        // Starting after the leading '/', this takes "/tmp/a/b" as "/tmp", "/tmp/a" and then the
        // whole path.
        pos = full.find('/', pos + 1);
        const bool last = pos == std::string::npos;
        const std::string prefixPath = last ? full : full.substr(0, pos);
        struct stat st;
        if (lstat(prefixPath.c_str(), &st) != 0)
            return errno == ENOENT;
        if (last)
            return false;
        // lstat does not follow links, so a link to a folder is seen as a link and refused.
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
            return false;
    }
}
