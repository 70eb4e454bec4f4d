#pragma once

// Where the parts of a text box go: the borderless editor between two icon
// slots, each 28 DIP square; a side with a picture reserves 36 DIP whether
// its button shows or not, so the text never moves.

#include "core/kit/KitGeometry.h"

struct TextBoxSlot
{
    bool allowed = true;
    bool hasBitmap = false;
    bool hasAction = false;
    // A clickable button shows only with all three.
    bool ButtonVisible() const { return allowed && hasBitmap && hasAction; }
    // A picture without an action is painted as a plain icon.
    bool StaticIcon() const { return allowed && hasBitmap && !hasAction; }
};

struct TextBoxLayout
{
    KitRect editor, left, right;
};

// For a client size (w, h) and the editor's best height.
TextBoxLayout LayoutTextBox(int w, int h, int editorBestHeight, const TextBoxSlot& left, const TextBoxSlot& right,
                            const DipFn& dip);

// Best client size: 100 wide, max(12 + editor height, 32) high.
KitRect TextBoxBestClientSize(int editorBestHeight, const DipFn& dip);

// The underline: focused 2 DIP of Accent, else 1 DIP of ControlUnderline,
// from (4, h - 1) to (w - 4, h - 1) in DIP.
struct Underline
{
    KitPoint from, to;
    int width = 1;
    bool accent = false;
};
Underline TextBoxUnderline(int w, int h, bool focused, const DipFn& dip);
