// Where the main window goes when it is called up, on plain monitor tables.

#include "core/shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using platform::CaretEstimate;
using platform::MonitorInfo;
using platform::ScreenPoint;
using platform::ScreenRect;

// A 1920 x 1080 primary monitor with a 40-pixel panel at the bottom, and a
// 1280 x 1024 monitor to its right with a panel of 30 at the top.
const std::vector<MonitorInfo> kMonitors = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
    {{1920, 0, 1280, 1024}, {1920, 30, 1280, 994}, false},
};

CaretEstimate FocusedAt(int x, int y)
{
    CaretEstimate c;
    c.source = CaretEstimate::Source::FocusedWindow;
    c.window = 42;
    c.rect = {x, y, 640, 480};
    return c;
}

TEST(WindowPlacement, AtTheMouseInsideTheWorkArea)
{
    const ScreenRect workArea{0, 0, 1920, 1040};
    struct Case
    {
        ScreenPoint mouse;
        int width, height;
        ScreenPoint expected;
    } cases[] = {
        {{1000, 500}, 450, 730, {775, 14}},     // a third of the height above the pointer
        {{1000, 800}, 450, 730, {775, 305}},    // 314 would reach 1044: pushed up
        {{1000, 1000}, 450, 730, {775, 305}},
        {{1000, 10}, 450, 730, {775, 5}},       // the very top: down to top + 5
        {{100, 600}, 450, 730, {5, 114}},       // left edge
        {{1900, 600}, 450, 730, {1465, 114}},   // right edge: 1920 - 450 - 5
        {{225, 486}, 450, 730, {0, 0}},         // exactly in the corner: stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::PositionAtMouse(c.mouse, c.width, c.height, workArea), c.expected)
            << c.mouse.x << "," << c.mouse.y;
    }
    // The work area's own origin counts (a panel at the top of a right monitor).
    EXPECT_EQ(shell::PositionAtMouse({2500, 40}, 450, 730, kMonitors[1].workArea), (ScreenPoint{2275, 35}));
}

TEST(WindowPlacement, CaretPositionFromTheFocusedWindow)
{
    struct Case
    {
        CaretEstimate caret;
        bool centre;
        ScreenPoint expected;
    } cases[] = {
        {FocusedAt(300, 200), false, {320, 220}},
        {FocusedAt(300, 200), true, {960 - 200, 540 - 100}},
        {FocusedAt(2000, 500), true, {2560 - 200, 512 - 100}}, // the monitor of the window
        {FocusedAt(5000, 500), true, {2560 - 200, 512 - 100}}, // off every monitor: the nearest
        {CaretEstimate{}, false, {960, 540}},                  // no focused window
        {CaretEstimate{}, true, {960, 540}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::CaretPosition(c.caret, c.centre, kMonitors), c.expected)
            << c.caret.rect.x << " centre " << c.centre;
    }
    EXPECT_EQ(shell::CaretPosition({}, false, {}), (ScreenPoint{0, 0}));
}

TEST(WindowPlacement, WhereTheWindowGoesWhenShown)
{
    shell::ShowRequest base;
    base.width = 450;
    base.height = 730;
    base.mouse = {1000, 800};
    base.caret = FocusedAt(2000, 500);
    base.monitors = kMonitors;

    struct Case
    {
        const char* what;
        bool atMouse;
        std::optional<ScreenPoint> position;
        bool showAtActiveMonitor;
        std::optional<ScreenPoint> expected;
    } cases[] = {
        {"at the mouse", true, {}, false, ScreenPoint{775, 305}},
        {"at the mouse, option ignored", true, {}, true, ScreenPoint{775, 305}},
        {"at a given point", true, ScreenPoint{10, 20}, false, ScreenPoint{10, 20}},
        {"not at the mouse, option off: stays", false, {}, false, std::nullopt},
        {"given point, option off: stays", false, ScreenPoint{10, 20}, false, std::nullopt},
        // Centred on the work area of the right monitor, where the caret is.
        {"caret's monitor", false, {}, true, ScreenPoint{1920 + (1280 - 450) / 2, 30 + (994 - 730) / 2}},
        {"given point's monitor", false, ScreenPoint{10, 20}, true,
         ScreenPoint{(1920 - 450) / 2, (1040 - 730) / 2}},
        // Mostly on the right monitor although the corner is on the left one.
        {"monitor covered most", false, ScreenPoint{1800, 100}, true,
         ScreenPoint{1920 + (1280 - 450) / 2, 30 + (994 - 730) / 2}},
    };
    for (const Case& c : cases) {
        shell::ShowRequest r = base;
        r.atMouse = c.atMouse;
        r.position = c.position;
        r.showAtActiveMonitor = c.showAtActiveMonitor;
        EXPECT_EQ(shell::PositionForShow(r), c.expected) << c.what;
    }

    // Without a focused window the primary monitor takes it.
    shell::ShowRequest r = base;
    r.showAtActiveMonitor = true;
    r.caret = {};
    EXPECT_EQ(shell::PositionForShow(r), (ScreenPoint{(1920 - 450) / 2, (1040 - 730) / 2}));
}

} // namespace
