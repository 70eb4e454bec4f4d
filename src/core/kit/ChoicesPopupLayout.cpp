/*
 * Sizes and places the drop-down list of a search box and picks the entry selected at first. The
 * side is chosen from the wanted height, and only then is the height cut to the room on that side.
 */
#include "core/kit/ChoicesPopupLayout.h"

#include <algorithm>
#include <cmath>

int ChoiceLength(int n, double dpiScale, double interfaceScale)
{
    return std::max(1, int(std::lround(dpiScale * interfaceScale * n)));
}

ChoicesPopupPlace PlaceChoicesPopup(const ChoicesPopupInput& in)
{
    const KitRect& wa = in.workArea;
    const KitRect& b = in.box;
    const int below = std::max(wa.y + wa.height - b.height - b.y, 0);
    const int above = std::max(b.y - wa.y, 0);
    const long wanted = std::min<long>(long(in.count) * in.itemHeight + in.frame, long(wa.height) * 4 / 5);
    ChoicesPopupPlace out;
    // With equal room on both sides the list stays below, even if it has to be cut there.
    out.above = below < wanted && below < above;
    const int room = out.above ? above : below;
    const int height = int(std::min<long>(wanted, room));
    const int width = std::min(std::max(b.width, in.widestText + in.textExtra + in.scrollBar), wa.width);
    int x = b.x;
    if (x + width > wa.Right())
        x = wa.Right() - width;
    // The left edge is checked last; as the width is at most that of the work area, this cannot
    // push the right edge out again.
    x = std::max(x, wa.x);
    const int y = out.above ? b.y - height : b.y + b.height;
    out.rect = {x, y, width, height};
    return out;
}

int InitialChoice(const std::vector<wxString>& choices, const wxString& text)
{
    if (choices.empty())
        return -1;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].CmpNoCase(text) == 0)
            return int(i);
    return 0;
}
