/*
 * Turns visible list rows into pixels and answers where a row's star lies. DrawRows picks the rows
 * that meet the update area and hands each to DrawItem, unless the list's PaintRow has drawn it.
 * DrawItem settles the colours first, then paints from back to front: background, selection shape,
 * guides, shortcut label, star, icon, expander and title. LayoutRow supplies the positions for
 * both DrawItem and GetStarRect, so a star is found where it is drawn. The bold font and the label
 * column width are kept between calls, and the width holds until the shortcut list changes or
 * ForgetLabelWidth is called.
 */
#include "kit/TreeRowPainter.h"

#include "core/options/LiveOptions.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/GuiHelpers.h"
#include "kit/MyTreeBase.h"
#include "kit/UiThemeSetup.h"

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

KitRect ToKit(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }

wxRect ToWxRect(const KitRect& r) { return {r.x, r.y, r.width, r.height}; }

// Keeps p percent of bg and takes the rest from accent, so p must lie between 0 and 100. The
// division drops the fraction: with p 72, a bg channel of 40 and an accent channel of 200 give
// (2880 + 5600) / 100 = 84. Alpha is not carried over; the result is opaque.
wxColour Blend(const wxColour& bg, const wxColour& accent, int p)
{
    return wxColour((bg.Red() * p + accent.Red() * (100 - p)) / 100,
                    (bg.Green() * p + accent.Green() * (100 - p)) / 100,
                    (bg.Blue() * p + accent.Blue() * (100 - p)) / 100);
}

// A title on one line: control characters become blanks.
wxString OneLine(wxString s)
{
    // One character becomes one blank, so a CR LF pair leaves two. The string came by value, which
    // leaves the caller's text unchanged.
    for (auto it = s.begin(); it != s.end(); ++it)
        if (*it < ' ')
            *it = ' ';
    return s;
}

bool IsCtrlHeld(const ListHost& h)
{
    // A host that sets no callback counts as Ctrl not held, so labels shown only with Ctrl stay
    // hidden there.
    return h.shortcutLabelsShown ? h.shortcutLabelsShown() : false;
}

} // namespace

TreeRowLayout TreeRowPainter::LayoutRow(const wxTreeItemId& item, int textX, const wxRect& row,
                                    const TreeItemDrawInfo& info) const
{
    const ListNode* n = m_list.Node(item);
    const LiveOptions& lo = m_list.Live();
    TreeRowInput in;
    in.textX = textX;
    in.row = ToKit(row);
    // A leaf has no expander of its own, so its layout also needs the indent and its parent's
    // expander cell. A null node and a row of kind 6 are not treated as such leaves.
    in.indentedLeaf = m_list.HasButtons() && n && !n->HasKids() && !n->hasButtonAnyway && info.kind != 6;
    in.indent = int(m_list.m_indent);
    // A true indentedLeaf already implies that n is not null. Directly under the root the cell
    // stays empty, as the root has no expander to line up with.
    if (in.indentedLeaf && n->parent && n->parent != m_list.m_tree.Root())
        in.parentExpander = m_list.ExpanderCell(n->parent, row);
    in.labelsOn = info.shortcutLabelsOn;
    in.labelWidth = info.shortcutLabelsOn ? GetShortcutLabelWidth() : 0;
    in.labelsOnRight = lo.ShowShortcutLabelsOnRight;
    in.labelsOnlyWithCtrl = lo.ShowShortcutLabelsOnlyWithCtrl;
    in.showStars = lo.ShowStarsInList;
    // The hover state is no part of the input, so moving the mouse over a star box does not shift
    // the rest of the row.
    in.starBox = info.starred || info.hasStarBox;
    return LayoutTreeRow(in, [this](int v) { return m_list.Dip(v); });
}

wxFont TreeRowPainter::GetRowFont(const wxTreeItemId& item, const TreeItemDrawInfo& info) const
{
    const MyTreeBase::Extra* e = m_list.ExtraOf(m_list.Node(item), false);
    const wxFont font = e && e->font.IsOk() ? e->font : m_list.GetFont();
    const int style = int(m_list.Live().PastedItemsHighlightStyle);
    // Styles 1 and 3 make a highlighted row bold, and DrawItem gives styles 2 and 3 the accent
    // colour; style 3 therefore does both.
    const bool bold = m_list.IsBold(item) || (info.highlighted && (style == 1 || style == 3));
    if (!bold)
        return font;
    // Holds one bold font, derived from the last normal font asked for. A row with a different
    // font of its own replaces it, which costs time but gives the right result.
    if (!(font == m_normalFont) || !m_boldFont.IsOk()) {
        m_normalFont = font;
        m_boldFont = font.Bold();
    }
    return m_boldFont;
}

int TreeRowPainter::GetShortcutLabelWidth() const
{
    // Asked for every painted row: the font and scale are checked where they
    // change (UpdateRowHeight), not here, as a DPI query asks the X server.
    const wxString& list = m_list.Live().ShortcutList;
    // A width of 0 means not measured. A new font or scale alone is not noticed here;
    // ForgetLabelWidth has to be called for it.
    if (m_cachedLabelWidth > 0 && list == m_cachedShortcutList)
        return m_cachedLabelWidth;
    // The column grows with the interface scale, as the label's font does,
    // and keeps room on both sides of the widest label.
    const wxFont f = m_list.GetFont().Bold();
    int width = FromDIPScaled(&m_list, 16);
    const int room = FromDIPScaled(&m_list, 4);
    // Each character of the list is measured by itself, as a label of its own. At scale 1 on GTK
    // the column starts at 16: a widest character of 11 needs 15 and leaves it at 16, while one of
    // 14 widens it to 18. An empty list keeps the minimum.
    for (const wxUniChar c : list) {
        int w = 0, h = 0;
        m_list.GetTextExtent(wxString(c), &w, &h, nullptr, nullptr, &f);
        width = std::max(width, w + room);
    }
    // DrawItem draws the label in this same font, so the text fits the width measured here.
    m_labelFont = f;
    m_cachedShortcutList = list;
    m_cachedLabelWidth = width;
    return width;
}

// An empty rectangle means there is no star to hit: stars are switched off, the item has neither
// star nor star box, or it has no row at present.
wxRect TreeRowPainter::GetStarRect(const wxTreeItemId& item) const
{
    if (!m_list.Live().ShowStarsInList)
        return {};
    const TreeItemDrawInfo info = m_list.GetItemDrawInfo(item);
    if (!info.starred && !info.hasStarBox)
        return {};
    const long long row = m_list.m_tree.RowOf(m_list.Node(item));
    if (row < 0)
        return {};
    return ToWxRect(LayoutRow(item, m_list.TextX(m_list.Node(item)), m_list.RowRect(row), info).star);
}

size_t TreeRowPainter::DrawRows(wxDC& dc, const wxRect& update)
{
    const wxSize cs = m_list.GetClientSize();
    // The range is half open: range.end is the first row not painted, which is also where the
    // empty area below starts.
    const RowRange range =
        RowsInBand(m_list.m_firstRow, m_list.m_tree.RowCount(), m_list.m_rowHeight, update.y, update.height);
    for (size_t r = range.first; r < range.end; ++r) {
        ListNode* node = m_list.m_tree.RowAt(r);
        const wxRect rect = m_list.RowRect((long long)r);
        // PaintRow returning true means the row is already drawn. A null node skips that call and
        // goes to DrawItem, which returns at once.
        if (!node || !m_list.PaintRow(dc, m_list.Id(node), rect))
            DrawItem(dc, node, rect);
    }
    // Below the last row.
    const int bottom = int((range.end - m_list.m_firstRow) * size_t(m_list.m_rowHeight));
    // GetBottom is the last pixel inside the area, hence the + 1. With first row 10, end 25 and
    // rows 20 high, bottom is 300; an update from y 280 with height 100 ends at 380, so 80 pixels
    // are filled.
    if (bottom < update.GetBottom() + 1) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(IsHighContrast() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)
                                             : m_list.GetBackgroundColour()));
        dc.DrawRectangle(0, bottom, cs.x, update.GetBottom() + 1 - bottom);
    }
    return range.end - range.first;
}

void TreeRowPainter::DrawItem(wxDC& dc, ListNode* node, const wxRect& R)
{
    const wxSize cs = m_list.GetClientSize();
    if (!node || cs.x < 1 || R.height < 1)
        return;
    const auto dip = [this](int n) { return m_list.Dip(n); };
    const wxTreeItemId item = m_list.Id(node);
    // The clip and the background fill reach one pixel below the row. Rows are painted from top to
    // bottom, so the next row drawn covers that pixel again.
    wxDCClipper rowClip(dc, wxRect(0, R.y, cs.x, R.height + 1));
    const UiTheme& theme = GetUiTheme();
    const LiveOptions& lo = m_list.Live();
    const TreeItemDrawInfo info = m_list.GetItemDrawInfo(item);
    const bool accentText = info.highlighted && (lo.PastedItemsHighlightStyle == 2 || lo.PastedItemsHighlightStyle == 3);
    const bool hc = IsHighContrast();
    const bool rounded = !hc && lo.TreeSelectionStyle == 0;
    const bool selected = node->selected;
    const bool focusedItem = m_list.m_tree.focused == node;
    const bool hasFocus = m_list.HasFocus();
    const bool drop = node->dropHighlight;
    // Rows differ in y, so y alone identifies the hovered one; an empty rectangle means that none
    // is hovered.
    const bool hovered = !m_list.m_hoveredRow.IsEmpty() && m_list.m_hoveredRow.y == R.y;
    const MyTreeBase::Extra* ex = m_list.ExtraOf(node, false);

    // Colours.
    const wxColour bg = hc ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW) : m_list.GetBackgroundColour();
    wxColour fg = hc ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : m_list.GetForegroundColour();
    wxColour row = bg;
    // Colours set on a single row are ignored in high contrast, where the desktop's colours must
    // win.
    if (!hc && ex) {
        if (ex->bg.IsOk())
            row = ex->bg;
        if (ex->fg.IsOk())
            fg = ex->fg;
    }
    // Selection and drop highlight replace the row's own colours. A drop target looks as it would
    // with focus even when the list has none, so it stands out during a drag.
    if (selected || drop) {
        if (hc) {
            row = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
            fg = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        } else {
            const ThemeColour b = FromWx(bg);
            // On the theme's two standard backgrounds its ready-made colours fit; on another
            // background the state colour is derived from that background.
            if (b == theme.ControlBackground || b == theme.SurfaceBackground)
                row = ToWx(hasFocus || drop ? theme.Selection : theme.Hover);
            else
                row = ToWx(theme.StateColour(b, hasFocus || drop));
            fg = m_list.GetForegroundColour();
            // The rounded style replaces the colour chosen above with a tint of the accent: 28
            // percent accent in a dark theme, 16 percent in a light one. Without focus or drop the
            // weaker colour from above stays.
            if (rounded && (hasFocus || drop))
                row = Blend(bg, ToWx(theme.Accent), theme.dark ? 72 : 84);
        }
    } else if (hovered && !hc && (!ex || !ex->bg.IsOk() || ex->bg == bg)) {
        row = ToWx(theme.StateColour(FromWx(bg), false));
    }
    // Comes after the selection colours on purpose, so a highlighted row keeps its accent text
    // while selected.
    if (accentText && !hc)
        fg = ToWx(theme.Accent);

    // The row's background, then the selection shape.
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The full width is filled with the list's background first, so whatever the selection shape
    // leaves uncovered shows no old pixels.
    dc.SetBrush(wxBrush(bg));
    dc.DrawRectangle(0, R.y, cs.x, R.height + 1);
    const KitRect S = SelectionShape(ToKit(R), rounded, dip);
    if (!S.IsEmpty()) {
        const bool outlined = drop || (rounded && (selected || focusedItem));
        const wxColour outline = hc ? fg : ToWx(hasFocus || drop ? theme.Accent : theme.Border);
        const int radius = SelectionRadius(S, rounded, hc, dip);
        dc.SetBrush(wxBrush(row));
        dc.SetPen(outlined ? wxPen(outline, std::max(1, dip(1))) : *wxTRANSPARENT_PEN);
        if (radius > 0)
            dc.DrawRoundedRectangle(ToWxRect(S), radius);
        else
            dc.DrawRectangle(ToWxRect(S));
        // The rounded style marks focus by its outline; the other styles get a bar at the left
        // edge. With a dip of 1 and a shape 24 high, the bar is 16 high and starts 4 below the
        // top. When the list lacks keyboard focus, a frame is added around the shape.
        if (focusedItem && !rounded) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(hc ? fg : ToWx(theme.Accent)));
            const int h = std::max(1, S.height - dip(8));
            dc.DrawRoundedRectangle(S.x + dip(2), S.y + (S.height - h) / 2, dip(3), h, dip(1));
            if (!hasFocus) {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(hc ? fg : ToWx(theme.Border), 1));
                if (hc)
                    dc.DrawRectangle(ToWxRect(S));
                else
                    dc.DrawRoundedRectangle(ToWxRect(S), dip(4));
            }
        }
    }

    const wxFont font = GetRowFont(item, info);
    dc.SetFont(font);
    dc.SetTextForeground(fg);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const TreeRowLayout L = LayoutRow(item, m_list.TextX(node), R, info);
    const int I = dip(16);

    KitRect B, G;
    // Both rectangles stay empty for a row without an expander; the guides and the glyph step
    // below test for that.
    if (m_list.HasButtons() && (node->HasKids() || node->hasButtonAnyway)) {
        B = m_list.ExpanderCell(node, R);
        G = ExpanderGlyphRect(B, dip);
    }
    if (m_list.HasButtons() && !m_list.HasFlag(wxTR_NO_LINES))
        DrawTreeGuides(dc, node, R, G, L.iconX, hc ? fg : ToWx(theme.ControlUnderline));

    // Shortcut label.
    bool labelDrawn = false;
    if ((!lo.ShowShortcutLabelsOnlyWithCtrl || IsCtrlHeld(m_list.ActiveListHost())) && !L.label.IsEmpty() && !info.label.empty()) {
        // Only the clip moves to minLeft. The text is still centred in the whole label column, so
        // a column partly out of view is cut off rather than shifted.
        const int left = std::max(L.label.x, L.minLeft);
        if (L.label.Right() > left) {
            wxDCClipper clip(dc, wxRect(left, R.y, L.label.Right() - left, R.height));
            dc.SetFont(m_labelFont.IsOk() ? m_labelFont : m_list.GetFont().Bold());
            dc.SetTextForeground(hc ? fg : ToWx(theme.Accent));
            int tw = 0, th = 0;
            dc.GetTextExtent(info.label, &tw, &th);
            dc.DrawText(info.label, L.label.x + (L.label.width - tw) / 2, R.y + (R.height - th) / 2);
            // The title is measured and drawn later with whatever font and colour the dc holds, so
            // the row's own must be put back.
            dc.SetFont(font);
            dc.SetTextForeground(fg);
            labelDrawn = true;
        }
    }
    // The label takes the icon's place only when it is on the left and appears with Ctrl; a
    // permanent label or one on the right is shown beside the icon.
    const bool labelReplacesIcon = labelDrawn && !lo.ShowShortcutLabelsOnRight && lo.ShowShortcutLabelsOnlyWithCtrl;

    // Star.
    if (!L.star.IsEmpty() && (info.starred || (info.hasStarBox && ToWxRect(L.star) == m_list.m_hoveredStar))) {
        // A starred row shows the filled star permanently, an unstarred one the outline star only
        // while its box is the list's hovered star.
        const wxColour c = hc ? fg : ToWx(info.starred ? theme.ClipStar : theme.SecondaryText);
        const wxBitmapBundle star = FluentIcons::Get(
            info.starred ? FLUENT_STAR_16_FILLED : FLUENT_STAR_16_REGULAR, c, wxSize(16, 16));
        dc.DrawBitmap(star.GetBitmap(wxSize(I, I)), L.star.x, L.star.y, true);
    }

    // Type icon.
    if (!labelReplacesIcon && L.iconX >= 0 && L.iconX + I <= L.textRight) {
        // An icon that would cross the right limit of the text is left out whole, while one that
        // starts left of minLeft is cut by this clip.
        wxDCClipper clip(dc, wxRect(L.minLeft, R.y, std::max(0, L.textRight - L.minLeft), R.height));
        const wxBitmapBundle icon = MyTreeBase::GetClipTypeIcon(info.kind, int(lo.ToolbarSettings2), hc ? fg : wxColour());
        if (icon.IsOk())
            dc.DrawBitmap(icon.GetBitmap(wxSize(I, I)), L.iconX, R.y + (R.height - I) / 2, true);
    }

    // Expander glyph.
    if (!G.IsEmpty()) {
        wxDCClipper clip(dc, ToWxRect(B));
        const wxBitmapBundle chevron = FluentIcons::Get(
            node->expanded ? FLUENT_CHEVRON_DOWN_16_REGULAR : FLUENT_CHEVRON_RIGHT_16_REGULAR, fg, wxSize(16, 16));
        dc.DrawBitmap(chevron.GetBitmap(wxSize(G.width, G.height)), G.x, G.y, true);
    }

    // Title.
    if (L.textLeft < L.textRight) {
        // The clip starts at minLeft but the title is shortened to the width from textLeft. With
        // textLeft at -30, minLeft at 0 and textRight at 200, the title may take 230 pixels and
        // its first 30 are hidden, so the ellipsis still ends at the right edge.
        wxDCClipper clip(dc, wxRect(L.minLeft, R.y, L.textRight - L.minLeft, R.height));
        // One measurement of the partial extents, however long the title.
        const wxString title = wxControl::Ellipsize(OneLine(node->Text()), dc, wxELLIPSIZE_END,
                                                    L.textRight - L.textLeft, wxELLIPSIZE_FLAGS_NONE);
        const int th = dc.GetCharHeight();
        dc.DrawText(title, L.textLeft, R.y + (R.height - th) / 2);
    }
}

void TreeRowPainter::DrawTreeGuides(wxDC& dc, ListNode* node, const wxRect& R, const KitRect& G, int iconX,
                                const wxColour& colour)
{
    const auto dip = [this](int n) { return m_list.Dip(n); };
    dc.SetPen(wxPen(colour, std::max(1, dip(1))));
    const int mid = R.y + (R.height - 1) / 2;
    const int bottom = R.y + R.height;
    const ListNode* current = node;
    // Walks from the row up to the root, one vertical line per ancestor. Each row draws just its
    // own piece, and the pieces of neighbouring rows join into long lines.
    for (const ListNode* a = node->parent; a && a != m_list.m_tree.Root(); a = a->parent) {
        const KitRect g = ExpanderGlyphRect(m_list.ExpanderCell(a, R), dip);
        if (!g.IsEmpty()) {
            const int x = g.x + g.width / 2;
            // current is the child of a on the way to this row. A later sibling of it lies further
            // down, so a's line has to pass through this row.
            const bool hasNext = ListTree::NextSibling(current) != nullptr;
            // Only the direct parent's line branches to the row, and it stops in the middle at the
            // last child. Say A holds B and C, and B holds only D: in D's row the line of B ends
            // at the middle, while that of A runs through because C follows B.
            if (a == node->parent) {
                dc.DrawLine(x, R.y, x, hasNext ? bottom : mid);
                // The branch ends just before the row's expander, or before its icon when it has
                // none.
                const int e = G.IsEmpty() ? iconX : G.x;
                if (x < e - dip(1))
                    dc.DrawLine(x, mid, e - dip(1), mid);
            } else if (hasNext) {
                dc.DrawLine(x, R.y, x, bottom);
            }
        }
        current = a;
    }
    // An open row starts the line to its children below its own glyph; the first child's row
    // carries it on from its top edge.
    if (!G.IsEmpty() && node->expanded && node->HasKids()) {
        const int start = G.y + G.height + dip(1);
        if (start < bottom)
            dc.DrawLine(G.x + G.width / 2, start, G.x + G.width / 2, bottom);
    }
}
