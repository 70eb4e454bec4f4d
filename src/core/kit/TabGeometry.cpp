/*
 * Sizes the tabs of a strip and places what is drawn on and beside them. Widths come first:
 * TabWidths narrows them to the strip, and TabsOverflow then tells whether they still exceed it,
 * which decides if WindowListButtonRect returns a button. TabPlate's result is the base for both
 * the caption area and the pill.
 */
#include "core/kit/TabGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

int TabWidth(int captionWidth, int stripClientWidth, const DipFn& dip)
{
    // The floor of 64 is applied last and so wins on a very narrow strip: a client width of 100
    // would otherwise give a cap of 20.
    const int cap = std::max(std::min(dip(240), stripClientWidth - dip(80)), dip(64));
    return std::min(cap, captionWidth + dip(32));
}

std::vector<int> TabWidths(const std::vector<int>& captionWidths, int stripClientWidth, const DipFn& dip)
{
    std::vector<int> widths;
    long long total = 0;
    for (int caption : captionWidths) {
        widths.push_back(TabWidth(caption, stripClientWidth, dip));
        total += widths.back();
    }
    const long long room = stripClientWidth - dip(2);
    if (total <= room || widths.empty())
        return widths;
    // The common width: tabs narrower than it keep theirs, the others
    // share what is left.
    std::vector<int> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    long long narrower = 0;
    int cap = dip(64);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const long long wider = (long long)(sorted.size() - i);
        // Walks from the narrowest tab up, offering the remaining tabs an equal share. Widths 70,
        // 100 and 200 in a room of 300 give shares of 100, 115 and 130; the last is below 200, so
        // the cap is 130 and the sum is exactly 300.
        const long long share = (room - narrower) / wider;
        if (share <= sorted[i]) {
            cap = int(std::max<long long>(share, dip(64)));
            break;
        }
        narrower += sorted[i];
    }
    // A tab already narrower than 64 keeps its width, such as 52 for a caption of 20.
    for (int& w : widths)
        w = std::min(w, std::max(cap, std::min(w, dip(64))));
    return widths;
}

int TabStripHeight(int charHeight, const DipFn& dip)
{
    return std::max(dip(24) + charHeight, dip(44));
}

KitRect TabPlate(const KitRect& tab, const DipFn& dip)
{
    return tab.Deflated(dip(3), dip(6));
}

KitRect TabCaptionArea(const KitRect& plate, const DipFn& dip)
{
    return plate.Deflated(dip(12), 0);
}

KitRect TabPill(const KitRect& plate, const DipFn& dip)
{
    const int w = std::max(1, int(std::lround(plate.width * 0.4)));
    const int h = dip(2);
    // Bottom() is one past the last row, so a plate 32 high with a pill 2 high puts it on rows 29
    // and 30, leaving row 31 free.
    return {plate.x + (plate.width - w) / 2, plate.Bottom() - 1 - h, w, h};
}

bool TabsOverflow(const std::vector<int>& tabWidths, int stripClientWidth, const DipFn& dip)
{
    const long total = std::accumulate(tabWidths.begin(), tabWidths.end(), 0L);
    // Must use the same allowance as TabWidths; widths from there exceed it only when the floor of
    // 64 kept them from fitting.
    return total > stripClientWidth - dip(2);
}

KitRect WindowListButtonRect(const KitRect& area, bool leftSide, bool overflow, const DipFn& dip)
{
    if (!overflow)
        return {};
    const int side = dip(28);
    const int y = area.y + (area.height - side) / 2;
    const int x = leftSide ? area.x : area.Right() - side;
    return {x, y, side, side};
}

ChevronPoints DownChevron(const KitRect& b, const DipFn& dip)
{
    const int cx = b.x + b.width / 2, cy = b.y + b.height / 2;
    return {{cx - dip(5), cy - dip(2)}, {cx, cy + dip(2)}, {cx + dip(5), cy - dip(2)}};
}
