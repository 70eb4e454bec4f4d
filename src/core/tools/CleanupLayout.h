#pragma once

// The clean-up window's sizes without a window: its first size, the wrap
// widths of its texts and where it goes after a change of the interface
// scale, all limited to the work area the window manager reports less the
// window margin (its frame stays that far inside).

#include <wx/gdicmn.h>

namespace cleanuplayout {

inline constexpr int kMinSide = 650;       // scaled
inline constexpr int kPageWrap = 570;      // scaled
inline constexpr int kDialogWrap = 440;    // scaled, texts placed on the dialog itself

int Scaled(int length, double scale);

// The best size raised to 650 scaled on each side, then limited to the area
// less the margin.
wxSize FirstSize(const wxSize& best, double scale, const wxRect& area);

// min(base × scale, area width − 80), at least 100.
int WrapWidth(bool onDialog, double scale, const wxRect& area);

struct Placement
{
    wxSize minSize;
    wxSize size;
    wxPoint position;
};
// After a scale change to `scale`, from a window of size `current` at the
// scale `applied` (the size it last had there): the minimum from the best
// size (as FirstSize), `current` times scale / applied within [minimum,
// area less the margin], and the position moved so the window lies in the
// area and the margin from its edges.
Placement Rescale(const wxSize& best, const wxSize& current, const wxPoint& position, double applied,
                  double scale, const wxRect& area);

} // namespace cleanuplayout
