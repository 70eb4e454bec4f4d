/*
 * Computes the clean-up window's sizes and position from plain numbers. Lengths are scaled first
 * and limited to the work area afterwards, so on a small screen the room wins over the minimum.
 */
#include "core/tools/CleanupLayout.h"

#include "core/layout/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace cleanuplayout {

int Scaled(int length, double scale)
{
    return int(std::lround(length * scale));
}

namespace {

// The frame keeps the window margin inside the work area.
wxRect Room(const wxRect& area)
{
    const LayoutRect r = RoomIn({area.x, area.y, area.width, area.height}, kPlacementMargin);
    return {r.x, r.y, r.width, r.height};
}

} // namespace

wxSize FirstSize(const wxSize& best, double scale, const wxRect& area)
{
    const int least = Scaled(kMinSide, scale);
    const wxRect room = Room(area);
    return {std::min(std::max(best.x, least), room.width), std::min(std::max(best.y, least), room.height)};
}

int WrapWidth(bool onDialog, double scale, const wxRect& area)
{
    // On the dialog at scale 1.5 the wrap is 660; an area 700 wide limits it to 620.
    return std::max(std::min(Scaled(onDialog ? kDialogWrap : kPageWrap, scale), area.width - 80), 100);
}

Placement Rescale(const wxSize& best, const wxSize& current, const wxPoint& position, double applied,
                  double scale, const wxRect& area)
{
    Placement p;
    p.minSize = FirstSize(best, scale, area);
    // Without a valid earlier scale the current size is kept and only limited.
    const double ratio = applied > 0 ? scale / applied : 1.0;
    auto side = [&](int now, int least, int most) {
        return std::min(std::max(int(std::lround(now * ratio)), least), most);
    };
    const wxRect room = Room(area);
    p.size = {side(current.x, p.minSize.x, room.width), side(current.y, p.minSize.y, room.height)};
    // The outer max comes last, so the left edge wins if both limits cannot be met.
    p.position.x = std::max(std::min(position.x, room.x + room.width - p.size.x), room.x);
    p.position.y = std::max(std::min(position.y, room.y + room.height - p.size.y), room.y);
    return p;
}

} // namespace cleanuplayout
