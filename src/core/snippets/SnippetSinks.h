#pragma once

// What the snippet tree operations hand their rows to. The snippet tree and
// the popup clip menu implement these; the store never sees a GUI type.

#include <wx/string.h>

#include <cstdint>

// A tree item or a menu as the GUI side knows it; null for none.
using SnippetTreeItem = void*;
using SnippetMenu = void*;

class SnippetTreeSink
{
public:
    virtual ~SnippetTreeSink() = default;
    // A full refill: the panel sets its fill flag, freezes, empties the tree
    // and adds the hidden root ("root", id 0, type 0).
    virtual SnippetTreeItem BeginRefill() = 0;
    // The end of a full refill, however it ended: selects the first visible
    // item (when there is one), clears the fill flag and thaws.
    virtual void EndRefill() = 0;
    // text = name, image = type, item data {id, type, 0}. With `first` the
    // item becomes the parent's first child; else it follows `previous`, or
    // (with no previous) becomes the last child.
    virtual SnippetTreeItem AddItem(SnippetTreeItem parent, SnippetTreeItem previous, bool first,
                                    const wxString& name, int64_t id, int type) = 0;
    virtual void DeleteItem(SnippetTreeItem item) = 0;
};

class SnippetMenuSink
{
public:
    virtual ~SnippetMenuSink() = default;
    // Returns the submenu made for a folder, null otherwise. `group` is the
    // tab's configuration group.
    virtual SnippetMenu AddSnippetItem(SnippetMenu menu, int64_t id, int type, const wxString& name,
                                       const wxString& group) = 0;
};
