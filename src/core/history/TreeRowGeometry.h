#pragma once

// Geometry and input rules of the owner-drawn lists, free of any window:
// the row height setting, where a row puts its icon, label, title and star
// box, the selection shape, the visible range and scrolling, and how keys
// and clicks move the focus and the selection. The list control feeds these
// with its DIP conversion and its text measurements.

#include "core/kit/KitGeometry.h"

#include <cstddef>

// "/Options/ListRowHeight": 10..20, 15 by default.
int ClampListRowHeight(long stored);
// The row height for a font's character height and the setting.
int ListRowHeightPx(int charHeight, int setting, const DipFn& dip);

// What a row lays out besides its title.
struct TreeRowInput
{
    int textX = 0;          // left of the row's text cell
    KitRect row;            // (0, top, client width, row height - 1)
    int hscroll = 0;
    bool indentedLeaf = false; // a leaf in a tree with buttons
    int indent = 0;            // the tree's indent (DIP)
    // The parent's expander cell, for an indented leaf whose parent is not
    // the root; width 0 when there is none.
    KitRect parentExpander;
    bool labelsOn = false;        // the list shows shortcut labels
    int labelWidth = 0;           // the label column's width
    bool labelsOnRight = false;   // "/Options/ShowShortcutLabelsOnRight"
    bool labelsOnlyWithCtrl = false; // "/Options/ShowShortcutLabelsOnlyWithCtrl"
    bool showStars = false;       // "/Options/ShowStarsInList"
    bool starBox = false;         // starred or may be starred
};

struct TreeRowLayout
{
    int iconX = 0;
    int textLeft = 0;
    int minLeft = 0;
    int textRight = 0;
    KitRect label;
    KitRect star;
    friend bool operator==(const TreeRowLayout&, const TreeRowLayout&) = default;
};

TreeRowLayout LayoutTreeRow(const TreeRowInput& in, const DipFn& dip);

// The glyph square inside an expander cell; empty when the cell has no width.
KitRect ExpanderGlyphRect(const KitRect& expander, const DipFn& dip);

// The selection band of row R: shrunk by 3 DIP on the sides (rounded style
// only) and 1 DIP at the top and bottom; and its corner radius.
KitRect SelectionShape(const KitRect& row, bool rounded, const DipFn& dip);
int SelectionRadius(const KitRect& shape, bool rounded, bool highContrast, const DipFn& dip);

// Width of the text area beside which the preview popup goes.
int TextAreaWidth(int clientWidth, int scrollbarWidth, bool scrollbarShown, bool labelsOnRight,
                  int labelWidth, const DipFn& dip);

// ---- Scrolling ---------------------------------------------------------

// Rows that fit whole into the height (at least 1 for a positive height).
int FullRowsPerPage(int clientHeight, int rowHeight);
// The largest first row that still fills the page.
std::size_t MaxFirstRow(std::size_t rowCount, int clientHeight, int rowHeight);
std::size_t ClampFirstRow(long long first, std::size_t rowCount, int clientHeight, int rowHeight);

// The rows a paint of [y, y + height) in client coordinates touches: first
// and one past the last.
struct RowRange
{
    std::size_t first = 0, end = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};
RowRange RowsInBand(std::size_t firstRow, std::size_t rowCount, int rowHeight, int y, int height);

// The first row after scrolling just enough for `row` to be shown whole.
std::size_t FirstRowToShow(std::size_t row, std::size_t firstRow, std::size_t rowCount, int clientHeight,
                           int rowHeight);

// ---- Keys and clicks ---------------------------------------------------

enum class ListKey
{
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Space,
    Other
};

// What happens to the selection when the focus moves.
enum class SelectOp
{
    None,         // nothing changes
    Only,         // the row alone is selected; it becomes the anchor
    Toggle,       // the row's selection flips; it becomes the anchor
    Range,        // the rows from the anchor to the row alone are selected
    RangeAdd,     // ... added to the selection
    FocusOnly,    // only the focus moves
    OnlyAtRelease, // a press on one of several selected rows: Only when
                   // the button comes up without a drag
};

struct KeyMove
{
    bool handled = false;
    long long row = -1; // the new focused row
    SelectOp op = SelectOp::None;
    friend bool operator==(const KeyMove&, const KeyMove&) = default;
};

// `current` is the focused row (-1 when none), `pageRows` the whole rows of
// a page. In a single-selection list Ctrl and Shift do not widen anything.
KeyMove KeyRule(ListKey key, bool ctrl, bool shift, long long current, std::size_t rowCount, int pageRows,
                bool multiple);

// A left or right button press on a row; `selectedCount` rows are selected.
SelectOp ClickRule(bool ctrl, bool shift, bool rightButton, bool rowSelected, std::size_t selectedCount,
                   bool multiple);

// Whether a pointer that went down at (x0, y0) and is now at (x, y) has
// moved far enough to start a drag.
bool DragThresholdPassed(int x0, int y0, int x, int y, int thresholdX, int thresholdY);
