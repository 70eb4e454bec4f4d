// Window activation and screen geometry against real top-level windows of
// this test program, under the session's window manager.

#include "platform/Input.h"
#include "platform/WindowControl.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/display.h>

#include <algorithm>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::ScreenPoint;

namespace {

TEST(WindowControl, ActivatingOneOfTwoWindowsMovesTheKeyboardFocus)
{
    testpeer::TextWindow first("first window", wxPoint(40, 40));
    testpeer::TextWindow second("second window", wxPoint(500, 300));
    // The window manager gives the focus to every window it takes in; were
    // the second still on its way, it would take the focus from the first.
    ASSERT_TRUE(second.WaitManaged());
    ASSERT_TRUE(first.Focus());
    for (testpeer::TextWindow* w : {&second, &first, &second}) {
        ASSERT_TRUE(platform::ActivateWindow(w->Id()));
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            return platform::ForegroundWindow() == w->Id() && w->frame->IsActive();
        })) << w->frame->GetTitle();
    }
    // Keys now go to the second window only.
    second.text->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return second.HasKeyboardFocus(); }));
    bool typed = false;
    ASSERT_TRUE(platform::input::TypeText("x", {}, [&](bool) { typed = true; }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return typed; }));
    EXPECT_EQ(second.Utf8(), "x");
    EXPECT_EQ(first.Utf8(), "");

    EXPECT_FALSE(platform::ActivateWindow(0));
}

TEST(WindowControl, CaretEstimateIsTheFocusedWindowsClientArea)
{
    testpeer::TextWindow w("caret window", wxPoint(300, 200));
    ASSERT_TRUE(w.Focus());
    platform::CaretEstimate caret = platform::EstimateCaret();
    EXPECT_EQ(caret.source, platform::CaretEstimate::Source::FocusedWindow);
    EXPECT_EQ(platform::TopLevelWindow(caret.window), w.Id());
    // wx learns its final geometry a little later than the X server has it.
    auto wxRect = [&] {
        wxPoint client = w.frame->ClientToScreen(wxPoint(0, 0));
        wxSize size = w.frame->GetClientSize();
        return platform::ScreenRect{client.x, client.y, size.x, size.y};
    };
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        caret = platform::EstimateCaret();
        return caret.rect == wxRect();
    })) << caret.rect.x << "," << caret.rect.y << " " << caret.rect.width << "x"
        << caret.rect.height;
    EXPECT_EQ(platform::WindowRect(w.Id()), caret.rect);
}

TEST(WindowControl, ScreenGeometry)
{
    platform::ScreenSize size = platform::VirtualScreenSize();
    wxRect all = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(size.width, all.width);
    EXPECT_EQ(size.height, all.height);

    std::vector<platform::MonitorInfo> monitors = platform::Monitors();
    ASSERT_EQ(monitors.size(), wxDisplay::GetCount());
    EXPECT_TRUE(monitors[0].primary);
    for (const platform::MonitorInfo& m : monitors) {
        EXPECT_GE(m.workArea.x, m.geometry.x);
        EXPECT_GE(m.workArea.y, m.geometry.y);
        EXPECT_LE(m.workArea.x + m.workArea.width, m.geometry.x + m.geometry.width);
        EXPECT_LE(m.workArea.y + m.workArea.height, m.geometry.y + m.geometry.height);
    }
    // A point far outside still finds a monitor.
    auto nearest = platform::MonitorNearest({size.width * 4, -500});
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->geometry, monitors.back().geometry);

    auto r = testsupport::Run({"xdotool", "mousemove", "321", "234"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::PointerPosition(), (ScreenPoint{321, 234}));
}

TEST(WindowControl, TopLevelWindowsNameTheirPrograms)
{
    testpeer::TextWindow w("listed window");
    ASSERT_TRUE(w.Focus());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);

    std::vector<platform::TopLevelWindowEntry> list = platform::TopLevelWindows();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& e) { return e.window == w.Id(); });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->pid, getpid());
    EXPECT_EQ(it->programPath, self);
    EXPECT_EQ(it->title, "listed window");
}

} // namespace
