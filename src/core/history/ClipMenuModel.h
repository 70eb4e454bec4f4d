#pragma once

// The popup clip menu without a window: its item labels, what an item's
// help text says it stands for, where the menu opens and which item is
// highlighted when it opens.

#include <wx/string.h>

#include <cstdint>

namespace clipmenu {

constexpr int kFirstItemId = 10000;
// Labels longer than this are cut with an ellipsis: a menu as wide as the
// screen helps nobody.
constexpr size_t kMaxLabelLength = 60;

// "&" doubled, tabs and line breaks as blanks, cut to kMaxLabelLength; with
// an index below the shortcut list's length "(&c)  " + text.
wxString ItemLabel(const wxString& text, size_t index, const wxString& shortcutList);

// Help texts: a clip's id ("%i"), a snippet's "S<group>-<id>".
wxString ClipHelp(int id);
wxString SnippetHelp(const wxString& group, int64_t id);

struct Choice
{
    enum Kind { None, Clip, Snippet } kind = None;
    int clipId = 0;
    wxString group;
    int64_t snippetId = 0;
};
// What a help text stands for; None for anything malformed.
Choice ParseHelp(const wxString& help);

// Where the popup goes, in the coordinates of a frame placed at the anchor
// point: "/Options/MenuShowPosition" 0, or an anchor near the top edge,
// centres it on the screen.
struct Placement
{
    bool centreOnScreen = false;
    int x = 0;
    int y = 20;
};
Placement PopupPlacement(int menuShowPosition, int anchorY);

// How many Down presses the open menu gets: one highlights the first item;
// a second, the second enabled item, when the snippets are not on top.
int PreselectDownPresses(int menuSnippetsMode, int enabledItems);

} // namespace clipmenu
