/*
 * Holds the popup menu's rules as plain functions of their arguments. ClipHelp and SnippetHelp
 * write an item's identity into its help text, and ParseHelp reads it back, so the two formats
 * must change together.
 */
#include "core/history/ClipMenuModel.h"

namespace clipmenu {

wxString ItemLabel(const wxString& text, size_t index, const wxString& shortcutList)
{
    wxString shown;
    for (wxUniChar c : text) {
        if (shown.length() >= kMaxLabelLength)
            break;
        shown += c == '\t' || c == '\r' || c == '\n' ? wxUniChar(' ') : c;
    }
    if (text.length() > kMaxLabelLength)
        shown += wxString::FromUTF8("\u2026");
    // Doubled after the cut, so the limit counts characters as shown and never splits a pair. The
    // shortcut's own "&" is added later and stays single.
    shown.Replace("&", "&&");
    if (index < shortcutList.length())
        return wxString("(&") + shortcutList[index] + ")  " + shown;
    return shown;
}

wxString ClipHelp(int id)
{
    return wxString::Format("%i", id);
}

wxString SnippetHelp(const wxString& group, int64_t id)
{
    return wxString::Format("S%s-%lld", group, static_cast<long long>(id));
}

Choice ParseHelp(const wxString& help)
{
    Choice c;
    if (help.empty())
        return c;
    if (help[0] == 'S') {
        // The last dash separates the id, so a group may contain dashes: "Sa-b-12" is group "a-b",
        // snippet 12.
        const size_t dash = help.rfind('-');
        long long id = 0;
        if (dash == wxString::npos || dash < 1 || !help.Mid(dash + 1).ToLongLong(&id) || id <= 0)
            return c;
        c.kind = Choice::Snippet;
        c.group = help.Mid(1, dash - 1);
        c.snippetId = id;
        return c;
    }
    long id = 0;
    if (!help.ToLong(&id) || id <= 0)
        return c;
    c.kind = Choice::Clip;
    c.clipId = int(id);
    return c;
}

Placement PopupPlacement(int menuShowPosition, int anchorY)
{
    Placement p;
    if (menuShowPosition == 0 || anchorY < 31) {
        p.centreOnScreen = true;
        p.x = p.y = 0;
        return p;
    }
    p.x = 0;
    p.y = 20;
    return p;
}

int PreselectDownPresses(int menuSnippetsMode, int enabledItems)
{
    if (enabledItems <= 0)
        return 0;
    // A single enabled item gets one press, whatever the mode.
    if (menuSnippetsMode != 1 && enabledItems >= 2)
        return 2;
    return 1;
}

} // namespace clipmenu
