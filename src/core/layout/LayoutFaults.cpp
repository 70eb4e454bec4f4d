/*
 * Checks a tree of rectangles for cut texts, squeezed or unreachable items and overlaps, and words
 * each fault for a report. FindLayoutFaults first judges every item by itself and against its
 * parent, then compares the visible parts of content items in pairs. Items refer to parents by
 * index and faults refer to items the same way, so DescribeLayoutFault needs the same vector,
 * unchanged. Parent chains must end in a negative index, or the upward walks would not stop.
 */
#include "core/layout/LayoutFaults.h"

#include <algorithm>
#include <sstream>

namespace {

int Right(const LayoutRect& r) { return r.x + r.width; }
int Bottom(const LayoutRect& r) { return r.y + r.height; }
bool IsEmpty(const LayoutRect& r) { return r.width <= 0 || r.height <= 0; }

LayoutRect Intersect(const LayoutRect& a, const LayoutRect& b)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    // Rectangles that are apart or merely touch get a width or height of 0, which IsEmpty catches:
    // spans 0 to 10 and 10 to 20 give width 0, so neighbours sharing an edge do not overlap.
    return {x, y, std::max(0, std::min(Right(a), Right(b)) - x), std::max(0, std::min(Bottom(a), Bottom(b)) - y)};
}

bool InsideX(const LayoutRect& inner, const LayoutRect& outer)
{
    return inner.x >= outer.x && Right(inner) <= Right(outer);
}
bool InsideY(const LayoutRect& inner, const LayoutRect& outer)
{
    return inner.y >= outer.y && Bottom(inner) <= Bottom(outer);
}

const LayoutRect& ViewOf(const LayoutItem& item) { return IsEmpty(item.view) ? item.rect : item.view; }

// The part of the item the user can see: its rect cut by every ancestor's view.
LayoutRect Visible(const std::vector<LayoutItem>& items, int i, const LayoutRect& window)
{
    LayoutRect r = items[size_t(i)].rect;
    for (int p = items[size_t(i)].parent; p >= 0; p = items[size_t(p)].parent)
        r = Intersect(r, ViewOf(items[size_t(p)]));
    // The window cuts nested items as well, since a parent may itself reach beyond it.
    return Intersect(r, window);
}

bool IsAncestor(const std::vector<LayoutItem>& items, int ancestor, int i)
{
    for (int p = items[size_t(i)].parent; p >= 0; p = items[size_t(p)].parent)
        if (p == ancestor)
            return true;
    return false;
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string Where(const LayoutRect& r)
{
    return Size(r.width, r.height) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

} // namespace

std::vector<LayoutFault> FindLayoutFaults(const std::vector<LayoutItem>& items, const LayoutRect& window)
{
    std::vector<LayoutFault> faults;
    const int n = int(items.size());
    for (int i = 0; i < n; ++i) {
        const LayoutItem& item = items[size_t(i)];
        for (int t = 0; t < int(item.texts.size()); ++t) {
            const LayoutText& text = item.texts[size_t(t)];
            const bool tooBig = text.width > text.box.width || text.height > text.box.height;
            // overEdge excuses only the position of the box; a text too large for its box is still
            // a fault.
            const bool clipped = !text.overEdge && (!InsideX(text.box, item.rect) || !InsideY(text.box, item.rect));
            if (tooBig || clipped || (text.ellipsized && !text.ellipsisAllowed))
                faults.push_back({LayoutFault::TextCut, i, -1, t});
        }
        // Tested before empty rects are skipped, so a control collapsed to nothing still counts as
        // squeezed if it asks for a least size.
        if (item.rect.width < item.minWidth || item.rect.height < item.minHeight)
            faults.push_back({LayoutFault::Squeezed, i});
        if (IsEmpty(item.rect))
            continue;
        const bool top = item.parent < 0;
        const LayoutItem* parent = top ? nullptr : &items[size_t(item.parent)];
        const LayoutRect& view = top ? window : ViewOf(*parent);
        // Without a parent, or with mustBeSeen, only the plain view test below can succeed.
        const bool scrolls = parent && !item.mustBeSeen;
        // Each axis needs its own scroll bar. With a view from x 0 to 100 and a scrollArea from 0
        // to 200, an item from 120 to 150 is reachable only if the parent has scrollsX; scrollsY
        // does not help it.
        const bool reachX = InsideX(item.rect, view) || (scrolls && parent->scrollsX && InsideX(item.rect, parent->scrollArea));
        const bool reachY = InsideY(item.rect, view) || (scrolls && parent->scrollsY && InsideY(item.rect, parent->scrollArea));
        if (!reachX || !reachY)
            faults.push_back({LayoutFault::OutOfReach, i});
    }
    // Indexed like items; entries of items without content stay empty and are not read.
    std::vector<LayoutRect> seen(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (items[size_t(i)].content)
            seen[size_t(i)] = Visible(items, i, window);
    for (int i = 0; i < n; ++i) {
        if (!items[size_t(i)].content || IsEmpty(seen[size_t(i)]))
            continue;
        for (int j = i + 1; j < n; ++j) {
            if (!items[size_t(j)].content || IsEmpty(seen[size_t(j)]))
                continue;
            // A child normally lies over its ancestors, so such pairs are no fault.
            if (IsAncestor(items, i, j) || IsAncestor(items, j, i))
                continue;
            // Compares the visible parts, not the rects: items that coincide only where a parent's
            // view hides them are not reported.
            if (!IsEmpty(Intersect(seen[size_t(i)], seen[size_t(j)])))
                faults.push_back({LayoutFault::Overlap, i, j});
        }
    }
    // The pair pass appended its overlaps after all other faults. Sorting by item brings them
    // together, and stability keeps the order found within an item: faults of items 0 and 5
    // followed by an overlap of 0 and 3 become 0, 0 with 3, 5.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const LayoutFault& a, const LayoutFault& b) { return a.item < b.item; });
    return faults;
}

std::string DescribeLayoutFault(const LayoutFault& fault, const std::vector<LayoutItem>& items)
{
    const LayoutItem& item = items[size_t(fault.item)];
    std::ostringstream out;
    switch (fault.kind) {
    case LayoutFault::TextCut: {
        // The text index is set for TextCut alone; in the other kinds it is -1 and must not be
        // used as an index.
        const LayoutText& text = item.texts[size_t(fault.text)];
        out << "text cut: " << item.name << " \"" << text.text << "\" needs " << Size(text.width, text.height)
            << ", has " << Where(text.box);
        if (text.ellipsized)
            out << ", shortened with an ellipsis";
        if (!InsideX(text.box, item.rect) || !InsideY(text.box, item.rect))
            out << ", reaches outside its control (" << Where(item.rect) << ")";
        break;
    }
    case LayoutFault::OutOfReach:
        out << "out of reach: " << item.name << " " << Where(item.rect) << " outside ";
        if (item.parent < 0)
            out << "the window";
        else
            out << items[size_t(item.parent)].name << " (shows " << Where(ViewOf(items[size_t(item.parent)]))
                << ")";
        break;
    // An axis without a least size prints as 0, for example "80x0".
    case LayoutFault::Squeezed:
        out << "squeezed: " << item.name << " " << Where(item.rect) << ", asks for at least "
            << Size(item.minWidth, item.minHeight);
        break;
    case LayoutFault::Overlap:
        out << "overlap: " << item.name << " " << Where(item.rect) << " and " << items[size_t(fault.other)].name
            << " " << Where(items[size_t(fault.other)].rect);
        break;
    }
    return out.str();
}
