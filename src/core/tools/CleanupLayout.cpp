#include "core/tools/CleanupLayout.h"

#include <algorithm>
#include <cmath>

namespace cleanuplayout {

int Scaled(int length, double scale)
{
    return int(std::lround(length * scale));
}

wxSize FirstSize(const wxSize& best, double scale, const wxRect& area)
{
    const int least = Scaled(kMinSide, scale);
    return {std::min(std::max(best.x, least), area.width), std::min(std::max(best.y, least), area.height)};
}

int WrapWidth(bool onDialog, double scale, const wxRect& area)
{
    return std::max(std::min(Scaled(onDialog ? kDialogWrap : kPageWrap, scale), area.width - 80), 100);
}

Placement Rescale(const wxSize& best, const wxSize& current, const wxPoint& position, double applied,
                  double scale, const wxRect& area)
{
    Placement p;
    p.minSize = FirstSize(best, scale, area);
    const double ratio = applied > 0 ? scale / applied : 1.0;
    auto side = [&](int now, int least, int most) {
        return std::min(std::max(int(std::lround(now * ratio)), least), most);
    };
    p.size = {side(current.x, p.minSize.x, area.width), side(current.y, p.minSize.y, area.height)};
    p.position.x = std::max(std::min(position.x, area.x + area.width - p.size.x), area.x);
    p.position.y = std::max(std::min(position.y, area.y + area.height - p.size.y), area.y);
    return p;
}

} // namespace cleanuplayout
