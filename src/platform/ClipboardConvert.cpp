/*
 * Translates between X11 selection targets and the clipboard's numbered formats, in both
 * directions. For a read, MapTargets turns the owner's target list into Source entries,
 * MaxTargetBytes bounds what may be fetched for each, and ConvertTargetData turns the fetched
 * bytes into the format's layout. For a write, LazyOffersForFormats turns the pending formats into
 * offers; the text ones hold only a function that ResolveOffer runs once, when their data is
 * wanted. Offers of one text share a LazyText, and a large text is converted ahead of time on a
 * detached thread. The only global state is the count of those threads and a test hook.
 */
#include "platform/ClipboardConvert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <system_error>
#include <thread>

namespace platform::clipboard::convert {
namespace {

// Raised before a conversion thread starts and lowered as its last step, so it can still be
// nonzero for a moment after the text is ready.
std::atomic<int> g_earlyUtf8Running{0};

// No lock guards the hook: setting it must not overlap with a call that builds offers, which
// copies it for its thread.
std::function<void()>& EarlyUtf8Hook()
{
    static std::function<void()> hook;
    return hook;
}

// Independent of the locale, unlike tolower: bytes of 0x80 and above come back unchanged, so UTF-8
// sequences are never altered.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// An empty needle counts as not found, and a start beyond the end gives npos because the loop then
// never runs.
std::size_t FindIgnoringCase(std::string_view hay, std::string_view needle, std::size_t from = 0)
{
    if (needle.empty() || hay.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (EqualsIgnoringCase(hay.substr(i, needle.size()), needle))
            return i;
    return std::string_view::npos;
}

// Little-endian whatever the machine's byte order. Nothing is checked here: the caller must know
// that four bytes exist at the offset.
std::uint32_t ReadU32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t ReadU16(const Bytes& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

void PutU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

void PutU16(Bytes& b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

// Writes the low 16 bits only, so code points of 0x10000 and above must be split first, as
// PutCodePointUtf16 does.
void PutUnit(Bytes& out, std::uint32_t unit)
{
    out.push_back(std::uint8_t(unit));
    out.push_back(std::uint8_t(unit >> 8));
}

// A code point beyond 16 bits becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
// upper ten bits (0x3D) give 0xD83D and lower ten (0x200) give 0xDE00.
void PutCodePointUtf16(Bytes& out, std::uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        PutUnit(out, 0xD800 + (cp >> 10));
        PutUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
        PutUnit(out, cp);
    }
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
void PutCodePointUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; an invalid one yields U+FFFD and
// consumes a single byte, so decoding is deterministic for any input.
std::uint32_t DecodeUtf8(std::string_view s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upwards cannot
    // begin a sequence and get length 0.
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload: five bits for length 2, four for 3, three for 4.
    std::uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = byte(i + k);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh:
        // E2 41 42 gives U+FFFD, then "AB".
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (cc & 0x3F);
    }
    // Two-byte overlong forms were already ruled out by the lead byte. Surrogates are refused as
    // well, so what is decoded can be written as UTF-16 without making a false pair.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// DecodeUtf8 reports errors as U+FFFD, which may also stand in the text itself. The two are told
// apart by length: the real character takes the three bytes EF BF BD, an error takes one.
bool IsValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        if (DecodeUtf8(s, i) == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

// Latin-1 byte values are the code points themselves, so no table is needed.
std::string Latin1ToUtf8(std::string_view s)
{
    std::string out;
    for (char c : s)
        PutCodePointUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Drops terminators sent along with a text, however many; zeros inside the text stay.
std::string_view TrimTrailingNuls(std::string_view s)
{
    while (!s.empty() && s.back() == '\0')
        s.remove_suffix(1);
    return s;
}

// The view points into the block and must not outlive it.
std::string_view AsText(const Bytes& b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Bytes AsBytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Local path of a file URI, or empty.
std::string PathFromFileUri(std::string_view uri)
{
    if (!StartsWithIgnoringCase(uri, "file:"))
        return {};
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return {};
        std::string_view host = rest.substr(0, slash);
        // A file on another host has no path here. No host and "localhost" both mean this machine.
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost"))
            return {};
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // An escape needs two digits after the percent sign; a URI cut off inside one is
            // refused whole rather than turned into a wrong path.
            if (i + 2 >= rest.size())
                return {};
            int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
            if (hi < 0 || lo < 0)
                return {};
            path += char(hi << 4 | lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // "%00" would put a zero into the path, and the drop-files block ends each name at a zero.
    if (path.find('\0') != std::string::npos)
        return {};
    return path;
}

// Offsets in the header: digits after "Key:", or -1.
long long HeaderValue(std::string_view header, std::string_view key)
{
    std::size_t at = header.find(key);
    if (at == std::string_view::npos)
        return -1;
    at += key.size();
    // A minus sign marks an absent part ("StartHTML:-1"), which is reported like a missing key.
    bool negative = at < header.size() && header[at] == '-';
    if (negative)
        ++at;
    long long v = 0;
    std::size_t digits = 0;
    // Twelve digits at most keep the value far from overflowing; the callers compare it with the
    // block's size.
    while (at < header.size() && header[at] >= '0' && header[at] <= '9' && digits < 12) {
        v = v * 10 + (header[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0 || negative)
        return -1;
    return v;
}

// The header part of an "HTML Format" block: everything before the first
// '<', when the block starts with a Version line.
std::string_view HtmlFormatHeader(std::string_view text)
{
    if (!StartsWithIgnoringCase(text, "Version:"))
        return {};
    std::size_t lt = text.find('<');
    return text.substr(0, lt == std::string_view::npos ? text.size() : lt);
}

// Offset of the pixel bits within a CF_DIB block, or 0 when the header is
// not understood or points outside the block.
std::size_t DibBitsOffset(const Bytes& dib)
{
    // Even the smallest header has 12 bytes, so the size field and the depth read below lie inside
    // the block.
    if (dib.size() < 12)
        return 0;
    std::uint32_t headerSize = ReadU32(dib, 0);
    if (headerSize < 12 || headerSize > dib.size())
        return 0;
    std::uint64_t colours = 0;
    std::uint64_t offset = headerSize;
    // The 12-byte header keeps its depth at another place and has palette entries of three bytes:
    // at 8 bits, 12 + 256 * 3 = 780.
    if (headerSize == 12) {
        std::uint16_t bits = ReadU16(dib, 10);
        colours = bits <= 8 ? (1u << bits) * 3ull : 0;
        offset += colours;
    } else {
        // Sizes between 12 and 40 are not understood. From 40 up the fields read below are
        // present, since the header was checked to fit the block.
        if (headerSize < 40)
            return 0;
        std::uint16_t bits = ReadU16(dib, 14);
        std::uint32_t compression = ReadU32(dib, 16);
        std::uint32_t used = ReadU32(dib, 32);
        // No stated colour count means a full palette for depths up to 8 bits: 40 + 256 * 4 = 1064
        // at 8 bits. Deeper pictures without a count have none.
        if (bits <= 8 && used == 0)
            used = 1u << bits;
        // Bounds a damaged count before it enters the sum.
        if (used > 65536)
            return 0;
        // With the 40-byte header the three or four colour masks follow it as separate 32-bit
        // values; larger headers are taken to hold them inside.
        if (headerSize == 40 && compression == 3)
            offset += 12;
        else if (headerSize == 40 && compression == 6)
            offset += 16;
        offset += std::uint64_t(used) * 4;
    }
    return offset <= dib.size() ? std::size_t(offset) : 0;
}

// Also matches the UTF-8 charset variant, so MapTargets has to test IsUtf8TextTarget first.
bool IsTextAliasTarget(std::string_view t)
{
    return t == "STRING" || t == "TEXT" || t == "COMPOUND_TEXT" || t == "C_STRING" ||
           t == "text/plain" || StartsWithIgnoringCase(t, "text/plain;charset=");
}

bool IsUtf8TextTarget(std::string_view t)
{
    return t == "UTF8_STRING" || EqualsIgnoringCase(t, "text/plain;charset=utf-8");
}

bool IsBmpTarget(std::string_view t)
{
    return t == "image/bmp" || t == "image/x-bmp" || t == "image/x-MS-bmp";
}

// What GTK programs generate from one picture besides PNG.
bool IsRasterAliasTarget(std::string_view t)
{
    static const char* const kAliases[] = {
        "image/bmp", "image/x-bmp", "image/x-MS-bmp", "image/x-icon", "image/x-ico",
        "image/x-win-bitmap", "image/vnd.microsoft.icon", "application/ico", "image/ico",
        "image/icon", "text/ico", "image/jpeg", "image/tiff"};
    for (const char* a : kAliases)
        if (t == a)
            return true;
    return false;
}

bool IsRtfTarget(std::string_view t)
{
    return t == "text/rtf" || t == "application/rtf" || t == "text/richtext";
}

// When HTML is offered too, the address goes into the header of "HTML Format" and these targets
// are not listed on their own.
bool IsSourceUrlTarget(std::string_view t)
{
    return t == "chromium/x-source-url" || t == "text/x-moz-url-priv";
}

// Targets of the selection protocol itself, never data. Asking for DELETE
// or INSERT_* tells the owner to change its selection: xsel lists DELETE,
// and a read of it emptied the clipboard.
bool IsProtocolTarget(std::string_view t)
{
    return t.empty() || t == "TIMESTAMP" || t == "TARGETS" || t == "MULTIPLE" || t == "SAVE_TARGETS" ||
           t == "DELETE" || t == "INSERT_SELECTION" || t == "INSERT_PROPERTY" || t == "INCR";
}

} // namespace

// The exact size Utf8ToUtf16ZInto writes, terminator included. Both trim and decode alike and have
// to be changed together. One ASCII letter, U+20AC and U+1F600 need 1 + 1 + 2 units and the zero:
// 10 bytes.
std::size_t Utf16ZBytesOfUtf8(std::string_view utf8)
{
    utf8 = TrimTrailingNuls(utf8);
    std::size_t units = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        // ASCII skips the decoder, which matters for texts of many megabytes.
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            ++units;
            continue;
        }
        units += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return units * 2;
}

// `out` must have room for Utf16ZBytesOfUtf8 bytes of the same text; nothing is checked while
// writing. Splitting size and filling lets a caller supply the memory itself.
void Utf8ToUtf16ZInto(std::string_view utf8, std::uint8_t* out)
{
    utf8 = TrimTrailingNuls(utf8);
    auto put = [&](std::uint32_t unit) {
        *out++ = std::uint8_t(unit);
        *out++ = std::uint8_t(unit >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            put(c);
            continue;
        }
        std::uint32_t cp = DecodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    // Written even for an empty text, whose result is thus two bytes.
    put(0);
}

Bytes Utf8ToUtf16Z(std::string_view utf8)
{
    Bytes out(Utf16ZBytesOfUtf8(utf8));
    Utf8ToUtf16ZInto(utf8, out.data());
    return out;
}

// Each byte is one unit, so the size is known beforehand and one reservation is enough.
Bytes Latin1ToUtf16Z(std::string_view latin1)
{
    latin1 = TrimTrailingNuls(latin1);
    Bytes out;
    out.reserve(latin1.size() * 2 + 2);
    for (char c : latin1)
        PutUnit(out, static_cast<unsigned char>(c));
    PutUnit(out, 0);
    return out;
}

// Stops at the first zero unit and ignores an odd last byte. The input needs no alignment, as
// units are put together from bytes.
std::string Utf16ToUtf8(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    std::size_t units = size / 2;
    // Grown a step at a time, a text of many megabytes is copied over and
    // over; most texts are mostly ASCII, one byte a unit.
    out.reserve(units);
    auto unit = [&](std::size_t k) { return std::uint32_t(data[2 * k] | data[2 * k + 1] << 8); };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unit(k);
        if (u == 0)
            break;
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        // The next unit is looked at only when there is one. D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600, and the second unit is then skipped.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
            unit(k + 1) <= 0xDFFF) {
            PutCodePointUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Half a pair has no UTF-8 form, so it becomes the replacement character and the text
            // stays valid.
            PutCodePointUtf8(out, 0xFFFD);
        } else {
            PutCodePointUtf8(out, u);
        }
    }
    return out;
}

// Finds the encoding from the first bytes. The marks are tested before the guess for unmarked
// UTF-16, and what is left is returned as the 8-bit text it came as, less a UTF-8 mark and
// trailing zeros.
std::string DecodeBrowserText(const Bytes& data)
{
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return Utf16ToUtf8(data.data() + 2, data.size() - 2);
    if (data.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        // Turned into little-endian so that one decoder serves both orders; the loop leaves an odd
        // last byte alone and the decoder drops it.
        Bytes swapped(data.begin() + 2, data.end());
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return Utf16ToUtf8(swapped.data(), swapped.size());
    }
    // Some browsers hand out UTF-16LE without a mark.
    if (data.size() >= 2 && data[0] != 0 && data[1] == 0)
        return Utf16ToUtf8(data.data(), data.size());
    std::string_view text = TrimTrailingNuls(AsText(data));
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return std::string(text);
}

// Without a zero the whole block is returned. The result is a view and lives no longer than the
// block.
std::string_view UpToNul(const Bytes& data)
{
    std::string_view text = AsText(data);
    return text.substr(0, text.find('\0'));
}

// Puts the offsets header before the page. The fragment is what lies between the two marker
// comments; failing that, the inside of the body element; failing that, the whole page. The page
// itself is copied unchanged.
Bytes BuildHtmlFormat(std::string_view html, std::string_view sourceUrl)
{
    std::size_t fragStart = 0, fragEnd = html.size();
    constexpr std::string_view kStartMark = "<!--StartFragment-->";
    constexpr std::string_view kEndMark = "<!--EndFragment-->";
    std::size_t s = FindIgnoringCase(html, kStartMark);
    // Searched from the start marker on, so an end marker standing before it is not paired with it
    // and the end never falls before the start.
    std::size_t e = s == std::string_view::npos ? s : FindIgnoringCase(html, kEndMark, s);
    if (s != std::string_view::npos && e != std::string_view::npos) {
        fragStart = s + kStartMark.size();
        fragEnd = e;
    } else if (std::size_t body = FindIgnoringCase(html, "<body"); body != std::string_view::npos) {
        std::size_t gt = html.find('>', body);
        if (gt != std::string_view::npos) {
            fragStart = gt + 1;
            std::size_t close = std::string_view::npos;
            // Keeps the last closing tag, since the text "</body" may also occur earlier, for
            // instance in a script.
            for (std::size_t at = fragStart;
                 (at = FindIgnoringCase(html, "</body", at)) != std::string_view::npos; ++at)
                close = at;
            fragEnd = close != std::string_view::npos ? close : html.size();
        }
    }
    // The URL sits on a header line: cut it at the first blank or control.
    std::size_t urlEnd = 0;
    while (urlEnd < sourceUrl.size() && static_cast<unsigned char>(sourceUrl[urlEnd]) > ' ')
        ++urlEnd;
    sourceUrl = sourceUrl.substr(0, urlEnd);

    std::string urlLine = sourceUrl.empty() ? std::string() : "SourceURL:" + std::string(sourceUrl) + "\r\n";
    const char* const kHeader = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                                "StartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    char header[160];
    // Fixed-width numbers: the header's length does not depend on them.
    const std::size_t headerSize =
        std::size_t(std::snprintf(header, sizeof header, kHeader, std::size_t(0), std::size_t(0),
                                  std::size_t(0), std::size_t(0))) +
        urlLine.size();
    // Offsets count bytes from the start of the block, address line included. Without an address
    // the header has 105 bytes, so "<body>Hi</body>" gets StartHTML 105, EndHTML 120,
    // StartFragment 111 and EndFragment 113.
    std::snprintf(header, sizeof header, kHeader, headerSize, headerSize + html.size(),
                  headerSize + fragStart, headerSize + fragEnd);
    Bytes out = AsBytes(header);
    out.insert(out.end(), urlLine.begin(), urlLine.end());
    out.insert(out.end(), html.begin(), html.end());
    return out;
}

// Trusts the stated offsets only as far as they fit: first the whole page, then the fragment, then
// all that follows the header. A block without a Version line is taken to be plain HTML.
std::string HtmlFromHtmlFormat(const Bytes& block)
{
    std::string_view text = UpToNul(block);
    std::string_view header = HtmlFormatHeader(text);
    if (header.empty())
        return std::string(text);
    long long start = HeaderValue(header, "StartHTML:");
    long long end = HeaderValue(header, "EndHTML:");
    // Also the way for blocks that state -1 for the page and give only a fragment.
    if (start < 0 || end < start || std::size_t(end) > text.size()) {
        start = HeaderValue(header, "StartFragment:");
        end = HeaderValue(header, "EndFragment:");
    }
    // A start inside the header would hand header lines out as HTML.
    if (start >= 0 && end >= start && std::size_t(end) <= text.size() &&
        std::size_t(start) >= header.size())
        return std::string(text.substr(std::size_t(start), std::size_t(end - start)));
    return std::string(text.substr(header.size()));
}

std::string SourceUrlFromHtmlFormat(const Bytes& block)
{
    std::string_view header = HtmlFormatHeader(UpToNul(block));
    std::size_t at = header.find("SourceURL:");
    if (at == std::string_view::npos)
        return {};
    // Ten is the length of "SourceURL:". The value ends at the first blank or control, just as
    // BuildHtmlFormat writes it.
    std::string_view value = header.substr(at + 10);
    std::size_t end = 0;
    while (end < value.size() && static_cast<unsigned char>(value[end]) > ' ')
        ++end;
    return std::string(value.substr(0, end));
}

// A BMP file is a 14-byte file header followed by the DIB. Gives an empty result for data that is
// not a BMP or whose offsets do not agree.
Bytes DibFromBmpFile(const Bytes& bmp)
{
    if (bmp.size() < 14 + 12 || bmp[0] != 'B' || bmp[1] != 'M')
        return {};
    Bytes dib(bmp.begin() + 14, bmp.end());
    std::size_t expected = DibBitsOffset(dib);
    std::uint32_t fileOffset = ReadU32(bmp, 10);
    // The file's own offset may lie behind the place computed from the header, never before it, as
    // palette and pixels would overlap. Testing against 14 first keeps the unsigned subtraction
    // from wrapping.
    if (!expected || fileOffset < 14 || fileOffset - 14 < expected || fileOffset > bmp.size())
        return {};
    // Writers may leave a gap before the bits; a DIB has none.
    dib.erase(dib.begin() + std::ptrdiff_t(expected), dib.begin() + std::ptrdiff_t(fileOffset - 14));
    return dib;
}

Bytes BmpFileFromDib(const Bytes& dib)
{
    std::size_t offset = DibBitsOffset(dib);
    // The file header stores the total size in 32 bits.
    if (!offset || dib.size() > 0xFFFFFFFFull - 14)
        return {};
    Bytes out;
    out.reserve(dib.size() + 14);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, std::uint32_t(dib.size() + 14));
    PutU16(out, 0);
    PutU16(out, 0);
    // Readers of the file find the pixels through this offset, which counts from the file's start;
    // hence the 14 more.
    PutU32(out, std::uint32_t(offset + 14));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// Takes lines ending in LF or CR LF and keeps the order. Comment lines and URIs without a local
// path are left out, so the result may be empty although the text was not.
std::vector<std::string> PathsFromUriList(std::string_view text, bool gnomeCopiedFiles)
{
    std::vector<std::string> paths;
    bool first = true;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.remove_suffix(1);
        // The first line of the GNOME form is the operation, not a file.
        bool skip = first && gnomeCopiedFiles;
        first = false;
        if (skip || line.empty() || line[0] == '#')
            continue;
        std::string path = PathFromFileUri(line);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

// A 20-byte header, the names as UTF-16 with a zero unit each, and one more zero unit to close the
// list: "/a" gives 20 + 4 + 2 + 2 = 28 bytes. An empty path in the list would read back as its
// end.
Bytes DropFilesFromPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    Bytes out;
    PutU32(out, 20);  // offset of the names
    PutU32(out, 0);   // drop point x, y
    PutU32(out, 0);
    PutU32(out, 0);   // not in a non-client area
    PutU32(out, 1);   // wide names
    for (const std::string& p : paths) {
        for (std::size_t i = 0; i < p.size();)
            PutCodePointUtf16(out, DecodeUtf8(p, i));
        PutUnit(out, 0);
    }
    PutUnit(out, 0);
    return out;
}

std::vector<std::string> PathsFromDropFiles(const Bytes& block)
{
    std::vector<std::string> paths;
    if (block.size() < 20)
        return paths;
    std::uint32_t offset = ReadU32(block, 0);
    bool wide = ReadU32(block, 16) != 0;
    // Names cannot begin inside the header, and at least one byte must follow.
    if (offset < 20 || offset >= block.size())
        return paths;
    std::size_t at = offset;
    if (wide) {
        while (at + 1 < block.size()) {
            std::size_t end = at;
            // Moves by whole units, so a zero byte that is only half of a unit, as in every ASCII
            // letter, does not end the name.
            while (end + 1 < block.size() && (block[end] | block[end + 1]))
                end += 2;
            if (end + 1 >= block.size() || end == at)
                break;  // unterminated name or the closing empty one
            paths.push_back(Utf16ToUtf8(block.data() + at, end - at));
            at = end + 2;
        }
    } else {
        while (at < block.size()) {
            std::size_t end = at;
            while (end < block.size() && block[end])
                ++end;
            if (end >= block.size() || end == at)
                break;
            std::string_view name(reinterpret_cast<const char*>(block.data() + at), end - at);
            // The 8-bit form does not say its encoding: valid UTF-8 is kept as it is, anything
            // else is read as Latin-1.
            paths.push_back(IsValidUtf8(name) ? std::string(name) : Latin1ToUtf8(name));
            at = end + 1;
        }
    }
    return paths;
}

// Works on bytes, so a UTF-8 character becomes several escapes: C3 A9 gives "%C3%A9". Slashes
// stay, as they separate the parts of the path.
std::string FileUriFromPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
        // here.
        if (keep && c != 0) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string UriListFromPaths(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& p : paths)
        out += FileUriFromPath(p) + "\r\n";
    return out;
}

// The operation comes first and each URI follows a line feed, with none at the end;
// PathsFromUriList reads this form when told to skip the first line.
std::string GnomeCopiedFilesFromPaths(const std::vector<std::string>& paths)
{
    std::string out = "copy";
    for (const std::string& p : paths)
        out += "\n" + FileUriFromPath(p);
    return out;
}

// Chooses one source for each format id and keeps the owner's order. Of several targets for the
// same content the best one speaks: from TARGETS, STRING, UTF8_STRING and text/html come
// kUnicodeText (read from UTF8_STRING) and "HTML Format". What is not known by name passes through
// under its own name.
std::vector<Source> MapTargets(const std::vector<std::string>& targets, bool passwordHintIsSecret)
{
    auto indexOf = [&](auto&& pred) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (pred(targets[i]))
                return std::ptrdiff_t(i);
        return -1;
    };
    auto has = [&](std::string_view name) {
        return indexOf([&](const std::string& t) { return t == name; }) >= 0;
    };
    // The choices are made over the whole list first, so a worse target listed early can give way
    // to a better one listed later.
    const std::ptrdiff_t utf8 = indexOf([](const std::string& t) { return IsUtf8TextTarget(t); });
    const bool hasString = has("STRING");
    const bool hasPlain = has("text/plain");
    const bool hasHtml = has("text/html");
    const bool hasPng = has("image/png");
    const bool hasUriList = has("text/uri-list");
    const std::ptrdiff_t rtf = indexOf([](const std::string& t) { return IsRtfTarget(t); });
    const std::ptrdiff_t bmp = indexOf([](const std::string& t) { return IsBmpTarget(t); });
    std::string urlTarget;
    // The order of this list decides, not the owner's: the second name is used only when the first
    // is missing.
    for (const char* name : {"chromium/x-source-url", "text/x-moz-url-priv"})
        if (urlTarget.empty() && has(name))
            urlTarget = name;

    std::vector<Source> out;
    std::set<FormatId> seen;
    auto emit = [&](FormatId id, SourceKind kind, const std::string& target,
                    const std::string& url = {}) {
        // Id 0 stands for no format. A second source for an id is dropped, so the first target
        // that reaches emit wins.
        if (id && seen.insert(id).second)
            out.push_back(Source{id, kind, target, url});
    };
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string& t = targets[i];
        if (IsProtocolTarget(t))
            continue;
        if (IsUtf8TextTarget(t)) {
            if (std::ptrdiff_t(i) == utf8)
                emit(kUnicodeText, SourceKind::Utf8Text, t);
        } else if (IsTextAliasTarget(t)) {
            // Any UTF-8 target makes the older text encodings superfluous.
            if (utf8 >= 0)
                continue;
            if (t == "STRING") {
                // One Latin-1 target serves two formats: widened to UTF-16, and as 8-bit text.
                emit(kUnicodeText, SourceKind::Latin1Text, t);
                emit(kText, SourceKind::AnsiText, t);
            } else if (t == "text/plain") {
                if (!hasString)
                    emit(kUnicodeText, SourceKind::Utf8Text, t);
            } else if (!hasString && !hasPlain) {
                // Other encodings are passed on raw, and only when no text target that can be
                // converted is there.
                emit(RegisterFormat(t), SourceKind::Raw, t);
            }
        } else if (t == "text/html") {
            emit(RegisterFormat(kHtmlFormat), SourceKind::Html, t, urlTarget);
        } else if (IsSourceUrlTarget(t) && hasHtml) {
            continue;
        } else if (IsRtfTarget(t)) {
            if (std::ptrdiff_t(i) == rtf)
                emit(RegisterFormat(kRtfFormat), SourceKind::Raw, t);
        } else if (t == "image/png") {
            emit(RegisterFormat(kPngFormat), SourceKind::Raw, t);
        } else if (IsRasterAliasTarget(t) && hasPng) {
            // The PNG stands for the picture. Without one, the first BMP target becomes kDib and
            // the other kinds of picture pass through raw.
            continue;
        } else if (IsBmpTarget(t)) {
            if (std::ptrdiff_t(i) == bmp)
                emit(kDib, SourceKind::BmpToDib, t);
        } else if (t == "text/uri-list") {
            emit(kHDrop, SourceKind::UriListToHDrop, t);
        } else if (t == "x-special/gnome-copied-files") {
            // Both targets list the same files, and the id can have one source only.
            if (!hasUriList)
                emit(kHDrop, SourceKind::GnomeFilesToHDrop, t);
        } else if (t == kPasswordHintTarget && passwordHintIsSecret) {
            // An owner that lists the exclusion format itself has it passed through as raw data.
            // With the setting off, the hint too is an ordinary raw target.
            if (!has(kExcludeFromMonitor))
                emit(RegisterFormat(kExcludeFromMonitor), SourceKind::Marker, t);
        } else {
            emit(RegisterFormat(t), SourceKind::Raw, t);
        }
    }
    return out;
}

// Turns the bytes read for a source into the format's layout. `urlData` matters for HTML only and
// may be empty. False means that nothing usable came of the data, with `out` left empty.
bool ConvertTargetData(const Source& source, const Bytes& data, const Bytes& urlData, Bytes& out)
{
    out.clear();
    switch (source.kind) {
    case SourceKind::Raw:
        out = data;
        return true;
    case SourceKind::Utf8Text:
        out = Utf8ToUtf16Z(AsText(data));
        return true;
    case SourceKind::Latin1Text:
        out = Latin1ToUtf16Z(AsText(data));
        return true;
    case SourceKind::AnsiText:
        // Cut at the first zero and given exactly one, whether or not the owner sent a terminator.
        out = AsBytes(UpToNul(data));
        out.push_back(0);
        return true;
    case SourceKind::Html: {
        std::string url = DecodeBrowserText(urlData);
        // Only the first line is the address.
        url = url.substr(0, url.find_first_of("\r\n"));
        out = BuildHtmlFormat(DecodeBrowserText(data), url);
        return true;
    }
    case SourceKind::BmpToDib:
        out = DibFromBmpFile(data);
        return !out.empty();
    case SourceKind::UriListToHDrop:
    case SourceKind::GnomeFilesToHDrop:
        out = DropFilesFromPaths(
            PathsFromUriList(AsText(data), source.kind == SourceKind::GnomeFilesToHDrop));
        return !out.empty();
    case SourceKind::Marker:
        // The presence of the format is the message, so the owner's bytes are not passed on.
        out.assign(4, 0);
        return true;
    }
    return false;
}

// How much of a target to accept when the converted format may have `maxFormatBytes`. It bounds
// the input only: for a limit of 100 a UTF-8 text may have 49 * 3 = 147 bytes, yet 147 ASCII
// letters convert to 296, so the converted size needs its own check.
std::size_t MaxTargetBytes(SourceKind kind, std::size_t maxFormatBytes)
{
    constexpr std::size_t kMax = std::size_t(-1);
    // Saturates instead of wrapping, so an unlimited request stays unlimited.
    auto times = [](std::size_t n, std::size_t k) { return n > kMax / k ? kMax : n * k; };
    // UTF-16 units a text of the limit has room for, after its zero unit.
    const std::size_t units = maxFormatBytes < 2 ? 0 : (maxFormatBytes - 2) / 2;
    switch (kind) {
    case SourceKind::Raw:
        return maxFormatBytes;
    case SourceKind::Utf8Text:
        return times(units, 3);  // three UTF-8 bytes make one unit at the least
    case SourceKind::Latin1Text:
        return units;
    case SourceKind::AnsiText:
        // ConvertTargetData adds one zero byte to this kind.
        return maxFormatBytes == 0 ? 0 : maxFormatBytes - 1;
    case SourceKind::Marker:
        return 64 * 1024;  // read only to be replaced by four zero bytes
    case SourceKind::Html:              // UTF-16 pages shrink by half
    case SourceKind::BmpToDib:          // loses the file header
    case SourceKind::UriListToHDrop:    // "%XX" escapes become one unit
    case SourceKind::GnomeFilesToHDrop:
        // The test comes before the addition, which would wrap on a saturated product.
        return times(maxFormatBytes, 3) > kMax - 64 ? kMax : times(maxFormatBytes, 3) + 64;
    }
    return kMax;
}

// Fails at the first character beyond Latin-1, which includes the U+FFFD of invalid input.
// `latin1` then holds the part before it and is not to be used.
bool Latin1FromUtf8(std::string_view utf8, std::string& latin1)
{
    latin1.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = DecodeUtf8(utf8, i);
        if (cp > 0xFF)
            return false;
        latin1 += char(cp);
    }
    return true;
}

// Characters outside the plain set go into UTF-8 segments, opened by ESC % G and closed by ESC %
// @. "a", U+20AC, "b" gives 1 + 3 + 3 + 3 + 1 = 11 bytes; neighbours of the same kind share a
// segment.
Bytes CompoundTextFromUtf8(std::string_view utf8)
{
    static constexpr std::string_view kUtf8Start = "\x1B%G", kUtf8End = "\x1B%@";
    Bytes out;
    bool inUtf8 = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = DecodeUtf8(utf8, i);
        // Latin-1 graphic characters, tab and line feed are compound text as
        // they stand; other controls are not allowed in it.
        const bool plain = cp == '\t' || cp == '\n' || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF);
        // Equal means the wrong mode: a plain character inside a segment, or another one outside.
        if (plain == inUtf8) {
            std::string_view esc = plain ? kUtf8End : kUtf8Start;
            out.insert(out.end(), esc.begin(), esc.end());
            inUtf8 = !plain;
        }
        if (plain) {
            out.push_back(std::uint8_t(cp));
        } else {
            std::string encoded;
            PutCodePointUtf8(encoded, cp);
            out.insert(out.end(), encoded.begin(), encoded.end());
        }
    }
    // The text must not end inside an open segment.
    if (inUtf8)
        out.insert(out.end(), kUtf8End.begin(), kUtf8End.end());
    return out;
}

// Fills in an offer that was made lazily; for one already filled, or called a second time, it does
// nothing.
void ResolveOffer(Offer& offer)
{
    if (!offer.make)
        return;
    // Moved to a local first, so the function runs once, may change the offer freely, and lets go
    // of what it captured on return.
    const std::function<void(Offer&)> make = std::move(offer.make);
    offer.make = nullptr;
    make(offer);
}

namespace {

// A text offered under many targets, converted at the first request for
// each form (a client asking for UTF-8 does not pay for Latin-1). Each form
// is made once and shared by the offers that serve it.
struct LazyText
{
    using Form = std::shared_ptr<const std::string>;
    // Gives the UTF-8 form; needed only until `utf8` is set. There is no lock here, so offers
    // sharing this object must not be resolved on two threads at once.
    std::function<Form()> source;
    Form utf8;
    Form latin1;
    // True when `latin1` holds the whole text without substitutes; it has no meaning before
    // MakeLatin1 has run.
    bool fits = false;

    void MakeUtf8()
    {
        if (utf8)
            return;
        utf8 = source();
        // Releases what the source holds on to, such as the pending formats, once the UTF-8 form
        // exists.
        source = nullptr;
        if (!utf8)
            utf8 = std::make_shared<const std::string>();
    }

    void MakeLatin1()
    {
        // Both ways to Latin-1 start from the UTF-8 form.
        MakeUtf8();
        if (latin1)
            return;
        std::string made;
        fits = Latin1FromUtf8(*utf8, made);
        if (!fits) {
            // Removes the part left by the failed attempt. Now each character beyond Latin-1 turns
            // into a question mark: "1" followed by U+20AC becomes "1?".
            made.clear();
            for (std::size_t i = 0; i < utf8->size();) {
                std::uint32_t cp = DecodeUtf8(*utf8, i);
                made += cp > 0xFF ? '?' : char(cp);
            }
        }
        latin1 = std::make_shared<const std::string>(std::move(made));
    }
};

LazyText::Form MakeForm(std::string s)
{
    return std::make_shared<const std::string>(std::move(s));
}

} // namespace

// Lists what this program offers for a write, in the order the formats were given. Each target
// appears once and its first offer stays. The text functions hold `kept` and point into it, so the
// formats must not be changed after the call.
std::vector<Offer> LazyOffersForFormats(std::shared_ptr<const std::vector<PendingFormat>> kept)
{
    const std::vector<PendingFormat>& formats = *kept;
    std::vector<Offer> offers;
    std::set<std::string> seen;
    auto offer = [&](std::string target, Bytes data, std::string type = {}) {
        if (!target.empty() && seen.insert(target).second)
            offers.push_back(Offer{std::move(target), std::move(data), std::move(type), {}, {}});
    };
    // A first pass over all formats, so that the choices below do not depend on the order they
    // were set in.
    bool hasDib = false, hasUnicodeText = false, hidesFromMonitors = false;
    for (const PendingFormat& f : formats) {
        hasDib = hasDib || f.id == kDib;
        hasUnicodeText = hasUnicodeText || f.id == kUnicodeText;
        std::string name = RegisteredFormatName(f.id);
        if (EqualsIgnoringCase(name, kViewerIgnore) || EqualsIgnoringCase(name, kExcludeFromMonitor))
            hidesFromMonitors = true;
        // Here it is the value that counts: four zero bytes refuse the history, any other value
        // hides nothing.
        if (EqualsIgnoringCase(name, kCanIncludeInHistory) && f.data.size() == 4 &&
            ReadU32(f.data, 0) == 0)
            hidesFromMonitors = true;
    }
    auto offerLazy = [&](std::string target, std::function<void(Offer&)> make) {
        if (!target.empty() && seen.insert(target).second)
            offers.push_back(Offer{std::move(target), {}, {}, std::move(make), {}});
    };
    // Offers one text under six targets, which share a LazyText so that each stored form is made
    // once, by whichever request comes first.
    auto offerText = [&](std::function<LazyText::Form()> source) {
        auto t = std::make_shared<LazyText>();
        t->source = std::move(source);
        auto utf8 = [t](Offer& o) {
            t->MakeUtf8();
            o.text = t->utf8;
        };
        offerLazy("UTF8_STRING", utf8);
        offerLazy("text/plain;charset=utf-8", utf8);
        offerLazy("STRING", [t](Offer& o) {
            t->MakeLatin1();
            o.text = t->latin1;
        });
        // TEXT leaves the encoding to the owner, so the reply has to name the one used: STRING
        // when every character fits Latin-1, COMPOUND_TEXT otherwise.
        offerLazy("TEXT", [t](Offer& o) {
            t->MakeLatin1();
            if (t->fits) {
                o.text = t->latin1;
                o.type = "STRING";
            } else {
                o.data = CompoundTextFromUtf8(*t->utf8);
                o.type = "COMPOUND_TEXT";
            }
        });
        offerLazy("COMPOUND_TEXT", [t](Offer& o) {
            t->MakeUtf8();
            o.data = CompoundTextFromUtf8(*t->utf8);
        });
        offerLazy("text/plain", utf8);
    };
    std::string pathsText; // a file list as text, one path a line
    for (const PendingFormat& f : formats) {
        switch (f.id) {
        case kUnicodeText: {
            // A text lies either in memory shared by its writer or in the format's own bytes; both
            // are read in place.
            const std::uint8_t* data = f.shared ? f.shared : f.data.data();
            const std::size_t size = f.shared ? f.sharedSize : f.data.size();
            auto convert = [kept, data, size] { return MakeForm(Utf16ToUtf8(data, size)); };
            // A short text waits for its first request. From the threshold on, conversion starts
            // at once on another thread, so that a later paste finds it done or under way.
            if (size < kEarlyUtf8Bytes) {
                offerText(convert);
                continue;
            }
            // A promise's future, unlike std::async's, does not wait for the
            // thread when it goes: a clipboard replaced before the text was
            // ready must not hold the caller until it is. The thread keeps
            // the bytes alive through `kept`.
            auto promise = std::make_shared<std::promise<LazyText::Form>>();
            // A std::function must be copyable, which a plain future is not.
            auto early = std::make_shared<std::shared_future<LazyText::Form>>(promise->get_future().share());
            try {
                // Counted before the thread exists, so there is no gap in which a conversion under
                // way goes unseen. If the thread cannot start, the handler below takes the count
                // back.
                ++g_earlyUtf8Running;
                std::thread([promise, convert, hook = EarlyUtf8Hook()] {
                    // Runs outside the inner try, so a hook that throws ends the program.
                    if (hook)
                        hook();
                    try {
                        promise->set_value(convert());
                    } catch (...) {
                        // Carried to the thread that asks for the text, where get() throws it
                        // again; leaving a detached thread it would end the program.
                        promise->set_exception(std::current_exception());
                    }
                    --g_earlyUtf8Running;
                }).detach();
                // A request that comes before the conversion is done waits here for it.
                offerText([early] { return early->get(); });
            } catch (const std::system_error&) {
                --g_earlyUtf8Running;
                offerText(convert);  // no thread to spare: at the first request
            }
            continue;
        }
        case kText:
            // The 8-bit text is the older form: the UTF-16 one speaks for both.
            if (!hasUnicodeText)
                offer("STRING", AsBytes(UpToNul(f.data)));
            continue;
        case kDib:
        case kDibV5:
            // Both formats lead to image/bmp. The version 5 block is used only when no kDib was
            // given, whichever was set first.
            if (f.id == kDib || !hasDib)
                if (Bytes bmp = BmpFileFromDib(f.data); !bmp.empty())
                    offer("image/bmp", std::move(bmp));
            continue;
        case kHDrop: {
            std::vector<std::string> paths = PathsFromDropFiles(f.data);
            if (!paths.empty()) {
                // File managers differ in the target they read, so the list goes out in both
                // forms.
                offer("text/uri-list", AsBytes(UriListFromPaths(paths)));
                offer("x-special/gnome-copied-files", AsBytes(GnomeCopiedFilesFromPaths(paths)));
                for (const std::string& path : paths)
                    pathsText += (pathsText.empty() ? "" : "\n") + path;
            }
            continue;
        }
        default:
            break;
        }
        if (f.id < kFirstRegistered)
            continue;  // Windows-only encodings (locale, metafiles, handles)
        std::string name = RegisteredFormatName(f.id);
        if (EqualsIgnoringCase(name, kHtmlFormat)) {
            offer("text/html", AsBytes(HtmlFromHtmlFormat(f.data)));
            std::string url = SourceUrlFromHtmlFormat(f.data);
            if (!url.empty())
                offer("chromium/x-source-url", AsBytes(url));
        } else if (EqualsIgnoringCase(name, kRtfFormat)) {
            offer("text/rtf", AsBytes(UpToNul(f.data)));
        } else if (EqualsIgnoringCase(name, kPngFormat) || EqualsIgnoringCase(name, kMimePngFormat)) {
            offer("image/png", f.data);
        } else if (!IsProtocolTarget(name)) {
            offer(name, f.data);
        }
    }
    // As file managers do: a text field takes the paths of a file list.
    if (!hasUnicodeText && !pathsText.empty())
        offerText([pathsText] { return MakeForm(pathsText); });
    // The markers seen in the first pass become the hint target, the counterpart of what
    // MapTargets does on reading.
    if (hidesFromMonitors)
        offer(std::string(kPasswordHintTarget), AsBytes("secret"));
    return offers;
}

int EarlyUtf8Running()
{
    return g_earlyUtf8Running.load();
}

void SetEarlyUtf8HookForTesting(std::function<void()> hook)
{
    EarlyUtf8Hook() = std::move(hook);
}

// The same offers with everything converted at once and every text copied into `data`. It waits
// for a conversion thread it caused to start, since resolving the text needs its result.
std::vector<Offer> OffersForFormats(const std::vector<PendingFormat>& formats)
{
    std::vector<Offer> offers = LazyOffersForFormats(std::make_shared<const std::vector<PendingFormat>>(formats));
    for (Offer& o : offers) {
        ResolveOffer(o);
        if (o.text) {
            o.data = AsBytes(*o.text);
            o.text.reset();
        }
    }
    return offers;
}

} // namespace platform::clipboard::convert
