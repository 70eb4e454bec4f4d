/*
 * Converts the text to UTF-8 and escapes it byte by byte, so one character may give several
 * escapes: "é" becomes "%C3%A9".
 */
#include "core/util/PercentEncoding.h"

wxString PercentEncode(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // Text that yields no bytes failed to convert; empty text passes and gives an empty result
    // anyway.
    if (!text.empty() && utf8.length() == 0)
        return {};
    static const char hex[] = "0123456789ABCDEF";
    wxString out;
    out.reserve(utf8.length() * 3);
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += wxUniChar(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}
