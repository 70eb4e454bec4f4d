#pragma once

// Plain geometry shared by the kit's layout rules. GUI-free: the controls
// convert to toolkit rectangles, tests call the rules with plain values.

#include <wx/string.h>

#include <functional>

struct KitPoint
{
    int x = 0, y = 0;
    friend bool operator==(const KitPoint&, const KitPoint&) = default;
};

struct KitRect
{
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(KitPoint p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    // Shrinks by dx on the left and right and by dy at the top and bottom.
    KitRect Deflated(int dx, int dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    friend bool operator==(const KitRect&, const KitRect&) = default;
};

// The width of a text in the font the caller measures with.
using TextWidthFn = std::function<int(const wxString&)>;
// A design length in pixels for the window being laid out (its DIP
// conversion, with or without the interface scale as each rule says).
using DipFn = std::function<int(int)>;

// The text cut at its end so that, with a trailing U+2026, it is no wider
// than maxWidth; the text itself when it fits. An area without width gives
// an empty text. The boolean tells whether the text was cut.
struct EllipsizedText
{
    wxString text;
    bool cut = false;
};
EllipsizedText EllipsizeEnd(const wxString& text, int maxWidth, const TextWidthFn& width);
