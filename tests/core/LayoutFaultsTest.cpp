// The layout faults of a window decided from plain rectangles: cut texts,
// controls out of reach, controls over one another.

#include "core/layout/LayoutFaults.h"

#include <gtest/gtest.h>

namespace {

const LayoutRect kWindow{0, 0, 400, 300};

// The text's box is the whole control, so width and height, the size the text needs, decide alone
// whether it is cut. Parent is an index into the list of items handed to Faults, with -1 for an
// item directly in the window; a parent must therefore stand at that index in the same list.
LayoutItem Label(const char* text, LayoutRect rect, int width, int height, int parent = -1)
{
    LayoutItem item;
    item.name = "label";
    item.parent = parent;
    item.rect = rect;
    item.texts.push_back({text, rect, width, height});
    item.content = true;
    return item;
}

LayoutItem Panel(LayoutRect rect, int parent = -1)
{
    LayoutItem item;
    item.name = "panel";
    item.parent = parent;
    item.rect = rect;
    return item;
}

// A panel showing `view` of an area of `area` that its scroll bars reach.
LayoutItem Scrolled(LayoutRect view, LayoutRect area, bool x, bool y)
{
    LayoutItem item = Panel(view);
    item.scrollsX = x;
    item.scrollsY = y;
    item.scrollArea = area;
    return item;
}

// Only the kind and the two item indexes of a fault are compared, so a table row can be written as
// {Cut, 0, -1}. Other is -1 where a fault concerns a single item.
struct Found
{
    LayoutFault::Kind kind;
    int item, other;
    friend bool operator==(const Found&, const Found&) = default;
};

// The order of the faults is kept, and the vector comparison in the test depends on it. Every case
// uses the same 400x300 window.
std::vector<Found> Faults(const std::vector<LayoutItem>& items)
{
    std::vector<Found> out;
    for (const LayoutFault& f : FindLayoutFaults(items, kWindow))
        out.push_back({f.kind, f.item, f.other});
    return out;
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Found; without
// it a failure would print raw bytes.
void PrintTo(const Found& f, std::ostream* os) { *os << "{" << int(f.kind) << ", " << f.item << ", " << f.other << "}"; }

constexpr auto Cut = LayoutFault::TextCut;
constexpr auto Reach = LayoutFault::OutOfReach;
constexpr auto Over = LayoutFault::Overlap;
constexpr auto Small = LayoutFault::Squeezed;

} // namespace

TEST(LayoutFaults, CasesOfEachKindAndTheirNeighbours)
{
    // Its 78x18 would fit the 80x20 box, so only the flag can make this a cut text.
    LayoutItem ellipsized = Label("Hintergrund…", {10, 10, 80, 20}, 78, 18);
    ellipsized.texts[0].ellipsized = true;
    LayoutItem toolTipped = ellipsized;
    toolTipped.texts[0].ellipsisAllowed = true;
    LayoutItem buttonText = Label("Abbrechen", {10, 10, 90, 30}, 70, 18);
    // The box starts at x 5 while the control starts at 10. The text fits its box exactly, which
    // leaves the box's position as the only fault.
    buttonText.texts[0].box = {5, 16, 70, 18}; // its label pokes out on the left
    LayoutItem groupTitle = buttonText;
    groupTitle.texts[0].overEdge = true;
    // An empty text of 0x0 cannot be cut, so the height of 34 against a minimum of 120 is the only
    // thing to report.
    LayoutItem squeezed = Label("", {10, 10, 300, 34}, 0, 0);
    squeezed.minHeight = 120;
    LayoutItem roomy = squeezed;
    roomy.rect.height = 120;
    // The row ends at 320, within the 400 its parent can scroll to, and would pass as reachable if
    // mustBeSeen were not set.
    LayoutItem focusedRow = Label("Clip 30", {10, 300, 80, 20}, 60, 20, 0);
    focusedRow.mustBeSeen = true;

    struct Case
    {
        const char* what;
        std::vector<LayoutItem> items;
        std::vector<Found> expected;
    };
    // Reach is judged per axis: a control ending at 320 is fine in an area of 400 with a vertical
    // bar, but not in one of 200, and a bar of the other direction does not help. Overlap needs
    // shared visible pixels: texts at y 10 to 30 and 25 to 45 share five rows, while 10 to 30 and
    // 30 to 50 share none. A label clipped away by its panel is reported as out of reach and not
    // as an overlap too.
    const Case cases[] = {
        {"a text that fits", {Label("OK", {10, 10, 80, 20}, 80, 20)}, {}},
        {"one pixel too narrow", {Label("Öffnen", {10, 10, 80, 20}, 81, 20)}, {{Cut, 0, -1}}},
        {"wrapped lines too tall", {Label("two\nlines", {10, 10, 80, 20}, 60, 40)}, {{Cut, 0, -1}}},
        {"shortened with an ellipsis", {ellipsized}, {{Cut, 0, -1}}},
        {"shortened, full text in its tooltip", {toolTipped}, {}},
        {"its text box reaches outside the control", {buttonText}, {{Cut, 0, -1}}},
        {"a control past the window's right edge", {Label("Browse", {350, 10, 80, 20}, 60, 20)}, {{Reach, 0, -1}}},
        {"a control past its panel's bottom",
         {Panel({0, 0, 200, 100}), Label("Switch", {10, 90, 80, 20}, 60, 20, 0)},
         {{Reach, 1, -1}}},
        {"below the view, a vertical scroll bar reaches it",
         {Scrolled({0, 0, 200, 100}, {0, 0, 200, 400}, false, true), Label("Switch", {10, 300, 80, 20}, 60, 20, 0)},
         {}},
        {"below the view and below the scrolled area",
         {Scrolled({0, 0, 200, 100}, {0, 0, 200, 200}, false, true), Label("Switch", {10, 300, 80, 20}, 60, 20, 0)},
         {{Reach, 1, -1}}},
        {"right of the view with only a vertical scroll bar",
         {Scrolled({0, 0, 200, 100}, {0, 0, 400, 400}, false, true), Label("Switch", {250, 10, 80, 20}, 60, 20, 0)},
         {{Reach, 1, -1}}},
        {"right of the view, a horizontal scroll bar reaches it",
         {Scrolled({0, 0, 200, 100}, {0, 0, 400, 100}, true, false), Label("Switch", {250, 10, 80, 20}, 60, 20, 0)},
         {}},
        {"two texts over one another",
         {Label("3. Copy", {10, 10, 100, 20}, 90, 20), Label("Ctrl+C", {10, 25, 100, 20}, 90, 20)},
         {{Over, 0, 1}}},
        {"two texts edge to edge", {Label("a", {10, 10, 100, 20}, 90, 20), Label("b", {10, 30, 100, 20}, 90, 20)}, {}},
        {"a text on its own panel is no overlap", {Panel({0, 0, 200, 100}), Label("a", {10, 10, 100, 20}, 90, 20, 0)},
         {}},
        {"overlapping where scrolled out of view is no overlap",
         {Panel({0, 0, 200, 100}), Label("a", {10, 150, 100, 20}, 90, 20, 0), Label("b", {10, 150, 100, 20}, 90, 20)},
         {{Reach, 1, -1}}},
        {"a zero-size control with a text", {Label("Super", {10, 10, 0, 20}, 40, 20)}, {{Cut, 0, -1}}},
        {"a group box's title over its edge", {groupTitle}, {}},
        {"given less than it asks for", {squeezed}, {{Small, 0, -1}}},
        {"given what it asks for", {roomy}, {}},
        {"a list's focused row scrolled out of view",
         {Scrolled({0, 0, 200, 100}, {0, 0, 200, 400}, false, true), focusedRow}, {{Reach, 1, -1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Faults(c.items), c.expected) << c.what;
}

TEST(LayoutFaults, TheReportNamesTheControlItsTextAndItsSizes)
{
    LayoutItem cut = Label("Abbrechen", {10, 10, 40, 20}, 70, 18);
    cut.name = "wxButton";
    const std::vector<LayoutItem> items = {cut};
    const std::vector<LayoutFault> faults = FindLayoutFaults(items, kWindow);
    // Fatal on purpose, because faults[0] is read next.
    ASSERT_EQ(faults.size(), 1u);
    // The fault holds an index, so the description needs the same items to look up the name and
    // text.
    EXPECT_EQ(DescribeLayoutFault(faults[0], items), "text cut: wxButton \"Abbrechen\" needs 70x18, has 40x20 at 10,10");
}
