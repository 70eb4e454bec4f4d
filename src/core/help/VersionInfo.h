#pragma once

// The about box's build facts and the plain version information text a user
// pastes into a support request. The text is not translated, so support
// reads it the same in every language.

#include <wx/string.h>

#include <cstdint>
#include <optional>

namespace help {

inline constexpr const char* kArchitecture = "x64";

// December 10, 2026 as "%B %d, %Y".
wxString ReleaseDateText();

// The capturing history tab as the version information describes it.
struct HistoryDatabaseFacts
{
    bool exists = false;                 // there is a capturing history tab
    wxString path;                       // ":memory:" for an in-memory database
    std::optional<uint64_t> fileSize;    // none when the size cannot be read
    bool open = false;                   // neither locked nor closed
    int64_t clips = 0;
    int64_t starred = 0;
};

struct VersionFacts
{
    bool portable = false;
    wxString osDescription;
    long days = 1;
    long runs = 1;
    wxString languageCode; // base code, empty when none is stored
    HistoryDatabaseFacts history;
};

// "C:" for a path with a drive letter, "network" for a UNC path, and
// for a Linux path, which has no drive, "not used on Linux".
wxString DriveText(const wxString& path);

// One decimal, 1024-based units; "unavailable" when unknown.
wxString SizeText(std::optional<uint64_t> bytes);

// A link label without trailing blanks and a trailing "..." or "\u2026".
wxString AboutLinkLabel(const wxString& label);

// The copyright years: "2026", or "2026-2028" once the year is later.
wxString CopyrightYears(int firstYear, int currentYear);

// The whole text, lines separated by "\n".
wxString VersionInformation(const VersionFacts& facts);

} // namespace help
