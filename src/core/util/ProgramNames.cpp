/*
 * Converts program paths between bytes and text, takes the file name from an entry, and splits and
 * joins the "*"-separated lists. IsStorableProgramPath is the condition for a path to survive
 * JoinProgramList and SplitProgramList unchanged.
 */
#include "core/util/ProgramNames.h"

#include <wx/strconv.h>

namespace {

const wxMBConvUTF8& PathConversion()
{
    // Both directions must use this same conversion, or bytes that are not UTF-8 would not come
    // back as they were.
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

} // namespace

wxString ProgramPathFromBytes(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    return wxString(bytes.data(), PathConversion(), bytes.size());
}

std::string ProgramPathToBytes(const wxString& path)
{
    if (path.empty())
        return {};
    const wxScopedCharBuffer buf = path.mb_str(PathConversion());
    return std::string(buf.data(), buf.length());
}

wxString ProgramEntryName(const wxString& entry)
{
    // A backslash is legal in a Linux name, so it separates only when there is no '/': "/opt/a\b"
    // gives "a\b".
    const wxUniChar sep = entry.find('/') == wxString::npos && entry.find('\\') != wxString::npos ? '\\' : '/';
    // An entry that ends with the separator is a folder: it names no program.
    return entry.AfterLast(sep);
}

std::vector<wxString> SplitProgramList(const wxString& text)
{
    std::vector<wxString> out;
    size_t start = 0;
    while (start <= text.length()) {
        size_t star = text.find('*', start);
        if (star == wxString::npos)
            star = text.length();
        // Skips empty pieces: "a**b*" gives "a" and "b".
        if (star > start)
            out.push_back(text.substr(start, star - start));
        start = star + 1;
    }
    return out;
}

wxString JoinProgramList(const std::vector<wxString>& paths)
{
    wxString out;
    for (const wxString& p : paths)
        out << p << "*";
    return out;
}

bool IsStorableProgramPath(const wxString& path)
{
    return !path.empty() && path.find('*') == wxString::npos && path.find(wxUniChar(0)) == wxString::npos &&
           !ProgramEntryName(path).empty();
}
