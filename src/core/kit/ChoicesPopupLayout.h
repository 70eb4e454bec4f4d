#pragma once

// Where a search box's list of choices drops down: below the box, or above
// it when there is less room below and more above; at most four fifths of
// the work area high, as wide as the widest choice, inside the work area.

#include "core/kit/KitGeometry.h"

#include <vector>

// max(1, round(dpiScale x interfaceScale x n)), halves away from zero.
int ChoiceLength(int n, double dpiScale, double interfaceScale);

struct ChoicesPopupInput
{
    KitRect box;       // the box on the screen
    KitRect workArea;  // of the display holding the box
    int count = 0;     // choices
    int itemHeight = 0;
    int frame = 0;     // the popup's border allowance (4 DIP)
    int widestText = 0;
    int textExtra = 0; // L(56)
    int scrollBar = 0; // width of a vertical scroll bar
};

struct ChoicesPopupPlace
{
    KitRect rect;
    bool above = false;
};

ChoicesPopupPlace PlaceChoicesPopup(const ChoicesPopupInput& in);

// The choice to select when the list opens: the one equal to the box's
// text ignoring case, else the first; -1 for an empty list.
int InitialChoice(const std::vector<wxString>& choices, const wxString& text);
