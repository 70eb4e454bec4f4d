/*
 * Answers two questions from plain values: whether a command is enabled and checked, and how its
 * key text joins a menu label. Nothing is stored between calls, so an answer is only as current as
 * the Context passed in.
 */
#include "core/history/HistoryCommands.h"

namespace historycmd {

std::optional<UiState> UpdateUi(int id, const Context& c)
{
    const auto enabled = [](bool e) { return UiState{e, std::nullopt}; };
    switch (id) {
    case Paste:
    case Copy:
    case PastePlain:
    case CopyPlain:
    case Delete:
    case SaveToFile:
    case MoveUp:
    case MoveDown:
        return enabled(c.rows > 0);
    case Edit:
    case OpenInBrowser:
        return enabled(c.selected == 1);
    case MultiplePasting:
        return enabled(c.selected > 1);
    case OpenUrl:
        return enabled(c.selected == 1 && c.hasFocusedRow && !c.focusedUrl.empty());
    // Type 0, the Context default, falls outside 1 to 4 and keeps the item disabled even with a
    // focused row.
    case TypeIn:
        return enabled(c.hasFocusedRow && c.focusedType >= 1 && c.focusedType <= 4);
    case AdvancedSearch:
        return UiState{c.databaseOpen, c.advancedSearch};
    case SnippetClip:
    case SnippetText:
    case SnippetRtf:
        return enabled(c.rows > 0 && c.writableSnippetTab);
    case LockDatabase:
        return enabled(c.databaseEncrypted && c.databaseOpen);
    case Shortcuts:
        return UiState{c.databaseOpen, c.databaseOpen && c.useShortcuts};
    case ManageLabels:
    case ClipCountLess:
    case ClipCountMore:
    case ClipCountAll:
        return enabled(c.databaseOpen);
    // Ids 11234 to 11337 are tested as a range; elsewhere nullopt means "no rule here", which
    // differs from a disabled state.
    default:
        if (id >= ViewFirst && id <= ViewLast)
            return enabled(c.databaseOpen);
        return std::nullopt;
    }
}

wxString MenuLabel(const wxString& label, const wxString& keys)
{
    wxString k = keys;
    if (k.StartsWith("\t"))
        k.Remove(0, 1);
    if (k.empty())
        return label;
    // The leading tab is already gone, so "\tCtrl+C" and "Ctrl+C" both give label, tab, "Ctrl+C".
    if (k.find_first_of(" \\") == wxString::npos)
        return label + "\t" + k;
    return label + "     " + k.Strip(wxString::both);
}

} // namespace historycmd
