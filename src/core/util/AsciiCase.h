#pragma once

// Case for the program's own names (the settings' groups and keys, theme
// ids): ASCII letters alone, whatever the locale. The C library's case rules
// follow the locale in force, and that changes as the program starts (the
// user's locale reads the settings, the interface language's takes over
// later); a Turkish one lower-cases "I" to a dotless i, so a name folded
// then was never found again.

#include <wx/string.h>

#include <string>

constexpr wchar_t AsciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

inline std::wstring AsciiFolded(const wxString& name)
{
    std::wstring out(name.wc_str(), name.length());
    for (wchar_t& c : out)
        c = AsciiLower(c);
    return out;
}

inline bool SameIgnoringAsciiCase(const wxString& a, const wxString& b)
{
    const size_t n = a.length();
    if (b.length() != n)
        return false;
    const wchar_t* p = a.wc_str();
    const wchar_t* q = b.wc_str();
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(p[i]) != AsciiLower(q[i]))
            return false;
    return true;
}
