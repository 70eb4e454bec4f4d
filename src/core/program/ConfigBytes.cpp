/*
 * Converts the settings text between bytes and wide characters so that bytes read and written back
 * come out unchanged. ToWChar asks SequenceAt for a valid UTF-8 sequence at each position and maps
 * a byte that starts none to a lone surrogate; FromWChar turns that surrogate back into the byte.
 * The round trip depends on SequenceAt being strict: an overlong form accepted there would be
 * written back shorter.
 */
#include "core/program/ConfigBytes.h"

#include <cstring>
#include <cwchar>

namespace {

bool IsTail(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `s` (at most `n` bytes) and its
// code point; 0 when the bytes there are not one (overlong forms and
// surrogates included).
size_t SequenceAt(const unsigned char* s, size_t n, char32_t& cp)
{
    // Reads s[0] unchecked, so `n` must be at least 1; the loop in ToWChar ensures it.
    const unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // C0 and C1 are left out, as they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would give a
        // surrogate.
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the input is not read past
    // it.
    if (n < len || s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if (!IsTail(s[i]))
            return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    return len;
}

} // namespace

size_t ConfigBytesConv::ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen) const
{
    // The terminating NUL is converted and counted too.
    if (srcLen == wxNO_LEN)
        srcLen = std::strlen(src) + 1;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t out = 0;
    for (size_t i = 0; i < srcLen;) {
        char32_t cp = 0;
        size_t len = SequenceAt(s + i, srcLen - i, cp);
        // Just one byte is consumed, so reading resumes at the next: E9 41 gives U+DCE9, then "A".
        if (len == 0) {
            cp = ConfigStrayByteChar(s[i]);
            len = 1;
        }
        // With a null `dst` only the needed length is counted.
        if (dst) {
            if (out >= dstLen)
                return wxCONV_FAILED;
            dst[out] = wchar_t(cp);
        }
        ++out;
        i += len;
    }
    return out;
}

size_t ConfigBytesConv::FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen) const
{
    if (srcLen == wxNO_LEN)
        srcLen = std::wcslen(src) + 1;
    size_t out = 0;
    for (size_t i = 0; i < srcLen; ++i) {
        auto cp = char32_t(src[i]);
        unsigned char bytes[4];
        size_t len = 1;
        // Must come before the surrogate check below, which would turn stray bytes into U+FFFD.
        // U+DCE9 gives back E9.
        if (cp >= char32_t(ConfigStrayByteChar(0x80)) && cp <= char32_t(ConfigStrayByteChar(0xFF))) {
            bytes[0] = static_cast<unsigned char>(cp - 0xDC00);
        } else {
            // Nothing read from the file gives another surrogate.
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                cp = 0xFFFD;
            if (cp < 0x80) {
                bytes[0] = static_cast<unsigned char>(cp);
            } else if (cp < 0x800) {
                len = 2;
                bytes[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
            } else if (cp < 0x10000) {
                len = 3;
                bytes[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
            } else {
                len = 4;
                bytes[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
            }
            // Fills in six bits per byte, highest first: U+20AC becomes E2 82 AC.
            for (size_t k = 1; k < len; ++k)
                bytes[k] = static_cast<unsigned char>(0x80 | ((cp >> (6 * (len - 1 - k))) & 0x3F));
        }
        if (dst) {
            // A character is written whole or not at all.
            if (out + len > dstLen)
                return wxCONV_FAILED;
            std::memcpy(dst + out, bytes, len);
        }
        out += len;
    }
    return out;
}
