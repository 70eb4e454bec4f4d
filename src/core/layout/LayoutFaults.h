#pragma once

// The faults of a window's layout, decided from plain rectangles: a text
// that does not fit where it is drawn, a control that its parent neither
// shows nor scrolls to, and two controls drawn over each other. The window
// side collects what each control shows; nothing here needs a display.

#include "core/layout/WindowLayout.h"

#include <string>
#include <vector>

// A text as a control draws it: the box it may use and the size it needs
// there (all its lines when it wraps).
struct LayoutText
{
    std::string text;
    LayoutRect box;
    int width = 0, height = 0;
    bool ellipsized = false;      // shortened with an ellipsis where drawn
    bool ellipsisAllowed = false; // ... and the full text is shown elsewhere (a tooltip)
    bool overEdge = false;        // drawn over the control's edge by design (a group box's title)
};

struct LayoutItem
{
    std::string name; // what the report calls it
    int parent = -1;  // index of the parent item; -1 for the window's own children
    LayoutRect rect;  // all rectangles in the same (screen) coordinates
    // Where its children can be seen; an empty view is the whole rect.
    LayoutRect view;
    // Must lie in its parent's view as it is (a list's focused row):
    // that the parent could scroll to it does not do.
    bool mustBeSeen = false;
    // A shown scroll bar reaches all of `scrollArea` along that axis.
    bool scrollsX = false, scrollsY = false;
    LayoutRect scrollArea;
    std::vector<LayoutText> texts;
    // The least size it asks for (0: none); given less, it is squeezed.
    int minWidth = 0, minHeight = 0;
    // Draws something of its own (a text, a field, a picture, a button):
    // such items must not lie over one another.
    bool content = false;
};

struct LayoutFault
{
    enum Kind
    {
        TextCut,
        OutOfReach,
        Overlap,
        Squeezed,
    };
    Kind kind;
    int item;
    int other = -1;  // Overlap: the second item
    int text = -1;   // TextCut: which of the item's texts
};

// `window` is the window's client area: items with parent -1 must lie in
// it. Faults in item order; each pair overlaps once.
std::vector<LayoutFault> FindLayoutFaults(const std::vector<LayoutItem>& items, const LayoutRect& window);

// One line for a report: what is wrong, which control, its text and sizes.
std::string DescribeLayoutFault(const LayoutFault& fault, const std::vector<LayoutItem>& items);
