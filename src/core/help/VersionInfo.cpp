/*
 * Turns facts gathered by the caller into the about box's texts. VersionInformation puts the
 * support text together line by line, using DriveText and SizeText for the history database, and
 * shortens that part when the database is absent, in memory or not open.
 */
#include "core/help/VersionInfo.h"

#include "core/util/Version.h"
#include "core/util/SizeText.h"

#include <wx/datetime.h>
#include <wx/intl.h>

namespace help {

wxString ReleaseDateText()
{
    // The order of day, month and year follows the interface language (a
    // German catalog gives "%d. %B %Y"); the month's name the locale.
    return wxDateTime(10, wxDateTime::Dec, 2026).Format(_("%B %d, %Y"));
}

wxString DriveText(const wxString& path)
{
    // wxIsalpha also accepts letters outside ASCII, so the 0x80 bound keeps drive letters to A-Z
    // in either case.
    if (path.length() >= 2 && wxIsalpha(path[0]) && path[0] < 0x80 && path[1] == ':')
        return path.Left(2);
    if (path.StartsWith("\\\\"))
        return "network";
    if (path.StartsWith("/"))
        return "not used on Linux";
    return "unavailable";
}

wxString SizeText(std::optional<uint64_t> bytes)
{
    if (!bytes)
        return "unavailable";
    // The leading :: is needed: inside this namespace the plain name finds the one-argument
    // function being defined, not the global one.
    return ::SizeText(*bytes, _("Not available"));
}

wxString AboutLinkLabel(const wxString& label)
{
    wxString text = label;
    // Blanks go first, or "Website...  " wouldn't be seen to end in dots. Blanks in front of the
    // dots stay.
    text.Trim(true);
    if (text.EndsWith("..."))
        text.RemoveLast(3);
    else if (text.EndsWith(wxString::FromUTF8("\u2026")))
        text.RemoveLast(1);
    return text;
}

wxString VersionInformation(const VersionFacts& facts)
{
    wxString text;
    text << AppDisplayName() << " " << kVersionText << " " << kArchitecture
         << (facts.portable ? " portable" : " standard");
    text << "\nRelease date: " << ReleaseDateText();
    text << "\n" << facts.osDescription;
    text << wxString::Format("\nDays: %ld; runs: %ld; language: %s", facts.days, facts.runs, facts.languageCode);
    const HistoryDatabaseFacts& db = facts.history;
    // Without a history tab the other database fields mean nothing, so the text ends here.
    if (!db.exists)
        return text + "\nHistory database: unavailable";
    if (db.path == ":memory:")
        text << "\nHistory database: in memory";
    else
        text << "\nHistory database: size " << SizeText(db.fileSize) << "; drive " << DriveText(db.path);
    if (db.open)
        text << wxString::Format("; clips %lld; starred %lld *", static_cast<long long>(db.clips),
                                 static_cast<long long>(db.starred));
    else
        text << "; clips unavailable (database locked or closed)";
    return text;
}

wxString CopyrightYears(int firstYear, int currentYear)
{
    // A clock set before the first year gives that single year, not a backward range.
    if (currentYear <= firstYear)
        return wxString::Format("%d", firstYear);
    return wxString::Format("%d-%d", firstYear, currentYear);
}

} // namespace help
