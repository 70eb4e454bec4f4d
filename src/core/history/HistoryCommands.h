#pragma once

// The history tab's command ids and when each menu item or tool is enabled
// and checked, decided from plain state.

#include <wx/string.h>

#include <optional>

namespace historycmd {

enum Id
{
    Nothing = 11001,
    List = 11002,
    Paste = 11007,
    Copy = 11008,
    PastePlain = 11009,
    CopyPlain = 11010,
    Edit = 11011,
    Delete = 11012,
    SaveToFile = 11021,
    MultiplePasting = 11022,
    OpenInBrowser = 11023,
    OpenUrl = 11024,
    AdvancedSearch = 11025,
    MoveUp = 11026,
    MoveDown = 11027,
    AddStar = 11028,
    RemoveStar = 11029,
    RemoveLabelFirst = 11030, // 11030 all, 11031.. one label
    RemoveLabelLast = 11131,
    ManageLabels = 11132,
    GiveLabelFirst = 11133,
    GiveLabelLast = 11233,
    ViewFirst = 11234, // all, starred, unstarred, then labels
    ViewLast = 11337,
    SnippetClip = 11338,
    SnippetText = 11339,
    SnippetRtf = 11340,
    LockDatabase = 11341,
    ClipCountLess = 11342,
    ClipCountMore = 11343,
    ClipCountAll = 11344,
    Shortcuts = 11345,
    TypeIn = 11346,
    FilterDate = 11347,
    SetPassword = 11348, // until the options dialog offers it
};

// What the update-UI rules read.
struct Context
{
    int rows = 0;             // rows in the list
    int selected = 0;         // selected rows
    bool hasFocusedRow = false;
    wxString focusedUrl;
    int focusedType = 0;      // ClipType of the focused row
    bool databaseOpen = false;
    bool databaseEncrypted = false;
    bool advancedSearch = false;  // "/Options/AdvancedSearch"
    bool useShortcuts = false;    // "/Options/UseShortcutsCH"
    bool writableSnippetTab = false; // another tab is a writable snippets tab
};

struct UiState
{
    bool enabled = false;
    std::optional<bool> checked; // set for the check items this table owns
    friend bool operator==(const UiState&, const UiState&) = default;
};

// The state of an id whose update-UI rule is one of the table's; empty for
// ids the table does not rule (the star and label items have their own).
std::optional<UiState> UpdateUi(int id, const Context& c);

// A menu label with its key text. GTK reads the text after a tab as an
// accelerator, so only a real key combination goes there; a text that only
// describes keys (it holds blanks or a backslash) follows the label after
// blanks instead.
wxString MenuLabel(const wxString& label, const wxString& keys);

} // namespace historycmd
