/*
 * Lays out a text box's editor, its two icon slots and the underline. Both slots always get a
 * rectangle, picture or not; the pictures only decide how much width the editor gives up.
 */
#include "core/kit/TextBoxLayout.h"

#include <algorithm>

TextBoxLayout LayoutTextBox(int w, int h, int editorBestHeight, const TextBoxSlot& left, const TextBoxSlot& right,
                            const DipFn& dip)
{
    const int b = dip(28);
    const int leftPad = left.hasBitmap ? dip(36) : dip(10);
    const int rightPad = right.hasBitmap ? dip(36) : dip(10);
    // The editor keeps 8 DIP of the height free, and its height never drops below zero in a very
    // low box.
    const int e = std::min(editorBestHeight, std::max(h - dip(8), 0));
    TextBoxLayout out;
    out.editor = {leftPad, (h - e) / 2, std::max(w - leftPad - rightPad, 0), e};
    const int by = (h - b) / 2;
    out.left = {dip(4), by, b, b};
    // In a narrow box the right slot stops at x = 0 instead of leaving the client area on the
    // left.
    out.right = {std::max(w - b - dip(4), 0), by, b, b};
    return out;
}

KitRect TextBoxBestClientSize(int editorBestHeight, const DipFn& dip)
{
    return {0, 0, dip(100), std::max(dip(12) + editorBestHeight, dip(32))};
}

Underline TextBoxUnderline(int w, int h, bool focused, const DipFn& dip)
{
    Underline u;
    u.from = {dip(4), h - dip(1)};
    u.to = {w - dip(4), h - dip(1)};
    u.width = focused ? dip(2) : dip(1);
    u.accent = focused;
    return u;
}
