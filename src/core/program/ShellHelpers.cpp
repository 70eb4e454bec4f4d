/*
 * Turns values the program holds into what files, lists and the desktop need, and reads a few
 * settings back. Nothing is kept between calls. FormatClipDateTime and IsCyrillicRegion come in
 * pairs: one form takes its inputs as arguments and holds the rules, the other gathers the current
 * time, locale or keyboard layouts and passes them on. The autostart functions convert their
 * strings to UTF-8 and leave the work to the platform layer.
 */
#include "core/program/ShellHelpers.h"

#include "core/util/Version.h"
#include "core/program/Languages.h"
#include "platform/Desktop.h"
#include "platform/KeyboardLayouts.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <cstdio>

wxBitmapType SaveImageByExtension(const wxString& fileName)
{
    const wxString ext = wxFileName(fileName).GetExt().Lower();
    if (ext == "jpg" || ext == "jpeg")
        return wxBITMAP_TYPE_JPEG;
    if (ext == "gif")
        return wxBITMAP_TYPE_GIF;
    if (ext == "bmp")
        return wxBITMAP_TYPE_BMP;
    if (ext == "pcx")
        return wxBITMAP_TYPE_PCX;
    if (ext == "tif" || ext == "tiff")
        return wxBITMAP_TYPE_TIFF;
    if (ext == "xpm")
        return wxBITMAP_TYPE_XPM;
    return wxBITMAP_TYPE_PNG;
}

wxString ReplaceForbiddenFileNameChars(const wxString& text, const wxString& replacement,
                                       bool stripTrailingDots)
{
    static const wxString forbidden = "*?\\/:\"<>|";
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        if (forbidden.Find(c) != wxNOT_FOUND)
            out += replacement;
        else
            out += c;
    }
    // Runs after the replacement, so dots that `replacement` itself put at the end go too. "a:b?."
    // with "_" becomes "a_b_".
    if (stripTrailingDots) {
        while (out.EndsWith("."))
            out.RemoveLast();
    }
    return out;
}

bool WriteTextFile(const wxString& path, const wxString& text, bool removeCarriageReturns)
{
    wxString t = text;
    // Must come before the "\n" expansion below, or it would strip the "\r" that step adds.
    if (removeCarriageReturns)
        t.Replace("\r", wxEmptyString);
    t.Replace("\n", "\r\n");
    const wxScopedCharBuffer utf8 = t.utf8_str();
    FILE* f = std::fopen(path.fn_str(), "w");
    if (!f)
        return false;
    const bool written = std::fwrite(utf8.data(), 1, utf8.length(), f) == utf8.length();
    // Output is buffered, so a full disk may show only here. Closing is a step of its own, so the
    // file is closed after a short write as well.
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

void MakeLowerCase(wxString& text)
{
    text.MakeLower();
}

wxString TranslateUtf8(const char* utf8)
{
    return wxGetTranslation(wxString::FromUTF8(utf8));
}

wxString FormatWithThousandsSeparator(std::uint64_t value, const wxString& separator)
{
    const wxString digits = wxString::Format("%llu", static_cast<unsigned long long>(value));
    wxString out;
    const size_t n = digits.length();
    for (size_t i = 0; i < n; ++i) {
        // n - i digits are still to come, and a separator goes where that is a multiple of three.
        // For 1200000, n is 7, so separators fall at i = 1 and i = 4; i > 0 keeps one from leading
        // "123456".
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

wxString UserShortDateFormat()
{
    wxString fmt = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
    return fmt.empty() ? wxString("%d.%m.%Y") : fmt;
}

wxString FormatClipDateTime(const wxString& stored, const wxDateTime& now,
                            const wxString& shortDateFormat)
{
    if (stored.empty())
        return stored;
    wxDateTime t;
    wxString::const_iterator end;
    // The usual stored form is tried first, then looser ones, then ISO with a 'T' between date and
    // time. Only when all three fail does the text come back as it was.
    if (!t.ParseFormat(stored, "%Y-%m-%d %H:%M:%S", &end) && !t.ParseDateTime(stored, &end) &&
        !t.ParseISOCombined(stored, 'T'))
        return stored;

    const wxString clock = t.Format("%H:%M");
    const wxDateTime today = now.GetDateOnly();
    const wxDateTime day = t.GetDateOnly();
    if (day == today)
        return clock;
    // Calendar arithmetic, not "minus 24 hours": a day may be 23 or 25 hours.
    if (day == today - wxDateSpan::Day())
        return _("yesterday") + "   " + clock;
    // Dates later than today end up here too, since only today and the day before are special.
    return t.Format(shortDateFormat) + "   " + clock;
}

wxString FormatClipDateTime(const wxString& stored)
{
    return FormatClipDateTime(stored, wxDateTime::Now(), UserShortDateFormat());
}

bool ReadCheckForUpdatesOption(bool defaultValue)
{
    // false keeps wxWidgets from creating a configuration object on demand; without one the
    // default is returned.
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->ReadBool("/updates/CCheckForUpdates", defaultValue) : defaultValue;
}

namespace {

std::vector<std::string> ToUtf8(const std::vector<wxString>& v)
{
    std::vector<std::string> out;
    out.reserve(v.size());
    // The buffer of utf8_str() lives until the end of the statement, long enough for emplace_back
    // to copy it.
    for (const wxString& s : v)
        out.emplace_back(s.utf8_str().data());
    return out;
}

} // namespace

bool IsAutorunEnabled(const wxString& valueName, const std::vector<wxString>& command)
{
    return platform::desktop::IsAutostartEnabled(valueName.utf8_str().data(), ToUtf8(command));
}

bool SetAutorun(bool enable, const wxString& valueName, const std::vector<wxString>& command)
{
    return platform::desktop::SetAutostart(enable, valueName.utf8_str().data(), ToUtf8(command),
                                           AppDisplayName());
}

bool IsCyrillicRegion(const wxString& languageCanonicalName,
                      const std::vector<std::string>& layoutNames)
{
    // The language is checked first and settles the answer alone; layouts count only when it does
    // not match. They are searched by substring, so a name such as "Russian (phonetic)" matches.
    const wxString base = GetBaseLanguageCode(languageCanonicalName);
    if (base == "ru" || base == "uk" || base == "be" || base == "uz")
        return true;
    for (const std::string& name : layoutNames) {
        for (const char* lang : {"Russian", "Ukrainian", "Belarusian", "Uzbek"}) {
            if (name.find(lang) != std::string::npos)
                return true;
        }
    }
    return false;
}

bool IsCyrillicRegion()
{
    wxString language;
    // With no wxLocale set the language stays empty.
    if (const wxLocale* locale = wxGetLocale())
        language = locale->GetCanonicalName();
    std::vector<std::string> names;
    for (const auto& layout : platform::kbd::InstalledLayouts())
        names.push_back(layout.name);
    return IsCyrillicRegion(language, names);
}
