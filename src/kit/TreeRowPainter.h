#pragma once

// The painting and row layout of a MyTreeBase, a part the list owns: where
// a row's expander, icon, label, star and title go, and how the rows in
// view are drawn in the theme's colours. It reads the list's rows and
// geometry as they are at each call.

#include "core/history/TreeRowGeometry.h"

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <cstddef>

class MyTreeBase;
class wxColour;
class wxDC;
struct ListNode;
struct TreeItemDrawInfo;

class TreeRowPainter
{
public:
    explicit TreeRowPainter(MyTreeBase& list) : m_list(list) {}

    // Paints the rows that meet `update` (client coordinates) onto dc;
    // returns how many rows it painted.
    size_t DrawRows(wxDC& dc, const wxRect& update);

    TreeRowLayout LayoutRow(const wxTreeItemId& item, int textX, const wxRect& row,
                            const TreeItemDrawInfo& info) const;
    wxFont GetRowFont(const wxTreeItemId& item, const TreeItemDrawInfo& info) const;
    int GetShortcutLabelWidth() const;
    wxRect GetStarRect(const wxTreeItemId& item) const;
    // The font or scale changed: the label width is measured again.
    void ForgetLabelWidth() { m_cachedLabelWidth = 0; }

private:
    void DrawItem(wxDC& dc, ListNode* node, const wxRect& rowRect);
    void DrawTreeGuides(wxDC& dc, ListNode* node, const wxRect& row, const KitRect& glyph, int iconX,
                        const wxColour& colour);

    MyTreeBase& m_list;
    mutable wxFont m_normalFont, m_boldFont;
    mutable wxFont m_labelFont;
    mutable wxString m_cachedShortcutList;
    mutable int m_cachedLabelWidth = 0;
};
