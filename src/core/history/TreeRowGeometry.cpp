/*
 * Computes row layout, scroll positions and the effect of keys and clicks as plain functions that
 * keep no state between calls. Fixed sizes pass through the caller's DIP conversion, so the
 * results are in pixels. Scrolling rests on one figure, the whole rows per page, from which the
 * largest first row and the scroll that reveals a row are derived. The key and click rules only
 * return what should happen; applying it is left to the caller.
 */
#include "core/history/TreeRowGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int ClampListRowHeight(long stored) { return int(std::clamp(stored, 10L, 20L)); }

// Setting 10 gives the base height and 20 doubles it. At one pixel per DIP and a character height
// of 13 the base is max(16, 17) = 17, and setting 15 gives trunc(25.5) = 25.
int ListRowHeightPx(int charHeight, int setting, const DipFn& dip)
{
    const int base = std::max(dip(16), charHeight + dip(4));
    return std::max(base, int(std::trunc(setting / 10.0 * base)));
}

TreeRowLayout LayoutTreeRow(const TreeRowInput& in, const DipFn& dip)
{
    const int I = dip(16);
    const int M = dip(6);
    const KitRect& R = in.row;
    TreeRowLayout L;
    L.minLeft = dip(8) + dip(3) + dip(2);
    const int shift = in.indentedLeaf ? -dip(in.indent) : dip(8);
    const int a = in.textX - I + shift - dip(3);
    // Icon and title move right together until the icon reaches minLeft less the scroll offset. At
    // one pixel per DIP, with textX 20, no indented leaf and no scroll: a = 20 - 16 + 8 - 3 = 9
    // and extra = 4, so the icon starts at 13 and the title at 34.
    int extra = std::max(0, L.minLeft - in.hscroll - a);
    if (in.indentedLeaf && in.parentExpander.width > 0) {
        const int bw = in.parentExpander.width;
        const int b = std::min(I, bw);
        if (b > 0) {
            const int off = (bw - b) / 2;
            // The same glyph position as in ExpanderGlyphRect. Change both together, or the icon
            // of a leaf no longer clears its parent's glyph.
            const int glyphX = in.parentExpander.x + off + std::min(dip(8), off + 3 * b / 16);
            extra = std::max(extra, glyphX + b + dip(8) + std::max(1, dip(1)) - a);
        }
    }
    L.iconX = a + extra;
    L.textLeft = in.textX + shift + dip(2) + extra;
    L.textRight = R.x + R.width - M;
    int floor = std::max(L.textLeft, I + M);
    const int w = in.labelWidth;
    if (in.labelsOn && w > 0) {
        if (!in.labelsOnRight) {
            // A label shown only with Ctrl takes the icon's place, so the title moves by just the
            // difference w - I.
            L.label = {in.labelsOnlyWithCtrl ? L.iconX : L.textLeft, R.y, w, R.height};
            L.textLeft += in.labelsOnlyWithCtrl ? w - I : w + M;
            floor = std::max(L.textLeft, I + M);
        } else if (floor <= L.textRight - w) {
            // The right label is placed before the star, which gets only the room left over.
            L.label = {L.textRight - w, R.y, w, R.height};
            L.textRight -= M + w;
        }
    }
    if (in.showStars && in.starBox && floor <= L.textRight - I) {
        L.star = {L.textRight - I, R.y + (R.height - I) / 2, I, I};
        L.textRight = L.star.x - M;
    }
    if (in.labelsOn && !in.labelsOnRight && !L.label.IsEmpty() && L.textRight <= L.label.Right() - 1)
        L.label = {};
    return L;
}

KitRect ExpanderGlyphRect(const KitRect& B, const DipFn& dip)
{
    const int b = std::min(dip(16), B.width);
    if (b < 1)
        return {};
    const int off = (B.width - b) / 2;
    return {B.x + off + std::min(dip(8), off + 3 * b / 16), B.y + (B.height - b) / 2, b, b};
}

KitRect SelectionShape(const KitRect& row, bool rounded, const DipFn& dip)
{
    return row.Deflated(rounded ? dip(3) : 0, dip(1));
}

int SelectionRadius(const KitRect& shape, bool rounded, bool highContrast, const DipFn& dip)
{
    if (highContrast)
        return 0;
    return rounded ? std::min(dip(10), shape.height / 3) : dip(4);
}

int TextAreaWidth(int clientWidth, int scrollbarWidth, bool scrollbarShown, bool labelsOnRight, int labelWidth,
                  const DipFn& dip)
{
    // A hidden scroll bar is subtracted too, so the width stays put when it appears and narrows
    // the client area.
    const int s = scrollbarShown ? 0 : std::max(0, scrollbarWidth);
    const int r = labelsOnRight ? labelWidth + 2 * dip(6) : dip(6);
    const int w = clientWidth - s - r - dip(16);
    return w < 1 ? 0 : w;
}

int FullRowsPerPage(int clientHeight, int rowHeight)
{
    if (rowHeight < 1)
        return 1;
    return std::max(1, clientHeight / rowHeight);
}

std::size_t MaxFirstRow(std::size_t rowCount, int clientHeight, int rowHeight)
{
    const std::size_t full = std::size_t(FullRowsPerPage(clientHeight, rowHeight));
    return rowCount > full ? rowCount - full : 0;
}

std::size_t ClampFirstRow(long long first, std::size_t rowCount, int clientHeight, int rowHeight)
{
    // Tested before the cast, since a negative value turned unsigned would clamp to the last page
    // instead of the top.
    if (first < 0)
        return 0;
    return std::min(std::size_t(first), MaxFirstRow(rowCount, clientHeight, rowHeight));
}

RowRange RowsInBand(std::size_t firstRow, std::size_t rowCount, int rowHeight, int y, int height)
{
    if (rowHeight < 1 || height <= 0 || firstRow >= rowCount)
        return {firstRow, firstRow};
    const int top = std::max(0, y);
    const int bottom = std::max(top, y + height);
    RowRange r;
    r.first = std::min(rowCount, firstRow + std::size_t(top / rowHeight));
    // Rounded up to include a row that is only partly touched. With height 20 and first row 5, the
    // band 30 to 55 gives 5 + 1 = 6 and 5 + 74 / 20 = 8, so rows 6 and 7.
    r.end = std::min(rowCount, firstRow + std::size_t((bottom + rowHeight - 1) / rowHeight));
    return r;
}

std::size_t FirstRowToShow(std::size_t row, std::size_t firstRow, std::size_t rowCount, int clientHeight,
                           int rowHeight)
{
    const std::size_t full = std::size_t(FullRowsPerPage(clientHeight, rowHeight));
    std::size_t first = firstRow;
    if (row < firstRow)
        first = row;
    else if (row >= firstRow + full)
        first = row - full + 1;
    return std::min(first, MaxFirstRow(rowCount, clientHeight, rowHeight));
}

KeyMove KeyRule(ListKey key, bool ctrl, bool shift, long long current, std::size_t rowCount, int pageRows,
                bool multiple)
{
    KeyMove m;
    if (key == ListKey::Other || rowCount == 0)
        return m;
    const long long last = (long long)rowCount - 1;
    // One row less than a page, so that a row of the old page stays in view; at least 1, so that
    // the focus moves.
    const long long step = std::max(1, pageRows - 1);
    if (key == ListKey::Space) {
        if (current < 0 || current > last)
            return m;
        return {true, current, ctrl && multiple ? SelectOp::Toggle : SelectOp::Only};
    }
    long long row = 0;
    switch (key) {
    case ListKey::Up: row = current < 0 ? 0 : std::max(0LL, current - 1); break;
    case ListKey::Down: row = current < 0 ? 0 : std::min(last, current + 1); break;
    case ListKey::PageUp: row = current < 0 ? 0 : std::max(0LL, current - step); break;
    case ListKey::PageDown: row = current < 0 ? 0 : std::min(last, current + step); break;
    case ListKey::Home: row = 0; break;
    case ListKey::End: row = last; break;
    default: return m;
    }
    m.handled = true;
    m.row = row;
    if (multiple && shift)
        m.op = ctrl ? SelectOp::RangeAdd : SelectOp::Range;
    else if (multiple && ctrl)
        m.op = SelectOp::FocusOnly;
    else
        m.op = SelectOp::Only;
    return m;
}

SelectOp ClickRule(bool ctrl, bool shift, bool rightButton, bool rowSelected, std::size_t selectedCount,
                   bool multiple)
{
    // A right click on a selected row keeps the whole selection, so a menu can act on all of it.
    if (rightButton)
        return rowSelected ? SelectOp::FocusOnly : SelectOp::Only;
    if (!multiple)
        return SelectOp::Only;
    if (shift)
        return ctrl ? SelectOp::RangeAdd : SelectOp::Range;
    if (ctrl)
        return SelectOp::Toggle;
    if (rowSelected && selectedCount > 1)
        return SelectOp::OnlyAtRelease;
    return SelectOp::Only;
}

bool DragThresholdPassed(int x0, int y0, int x, int y, int thresholdX, int thresholdY)
{
    return std::abs(x - x0) > thresholdX || std::abs(y - y0) > thresholdY;
}
