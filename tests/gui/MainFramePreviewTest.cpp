// The main window's preview services: beside the list or at a point, the
// focus kept, the hover watch ending when the pointer leaves the rows, and
// hiding.

#include "MainFrame.h"

#include "platform/WindowControl.h"
#include "shell/MyTabFrameBase.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/uiaction.h>

namespace {

class PreviewTab : public MyTabFrameBase
{
public:
    explicit PreviewTab(wxWindow* parent) : MyTabFrameBase(parent, "/Tab/1") {}
    void ShowTooltipForCurrentItem() override { ++previews; }
    int previews = 0;
};

class MainFramePreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new MainFrame();
        ASSERT_TRUE(frame->wxFrame::Create(nullptr, wxID_ANY, "Main", wxPoint(80, 80), wxSize(360, 420)));
        tab = new PreviewTab(frame);
        list = new wxPanel(tab, wxID_ANY, wxPoint(10, 40), wxSize(300, 300));
        frame->Tabs = {tab};
        frame->CurrentTab = tab;
        frame->IsInitialized = true;
        frame->PreviewLists.listOf = [this](MyTabFrameBase* t) { return t == tab ? list : nullptr; };
        frame->PreviewLists.textArea = [](wxWindow* w) { return w->GetScreenRect(); };
        frame->PreviewLists.stopHoverTimer = [this](wxWindow*) { ++stops; };
        frame->PreviewLists.tracksHover = [](wxWindow*) { return false; };
        frame->PreviewLists.hasRowAt = [](wxWindow*, const wxPoint& p) { return p.y < 100; };
        frame->Show();
        frame->Raise();
        const auto own = [&] { return platform::WindowIdOfNativeHandle(frame->GetHandle()); };
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return frame->IsShownOnScreen() && frame->IsActive() &&
                   platform::TopLevelWindow(platform::ForegroundWindow()) == platform::TopLevelWindow(own());
        }));
    }
    void TearDown() override
    {
        testsupport::DestroyAndWait(frame);
    }
    ClipPreviewData Data() const
    {
        ClipPreviewData d;
        d.appName = "Editor";
        d.description = "hello\nworld";
        return d;
    }

    MainFrame* frame = nullptr;
    PreviewTab* tab = nullptr;
    wxPanel* list = nullptr;
    int stops = 0;
};

TEST_F(MainFramePreview, BesideTheListThenAtAPointThenHidden)
{
    frame->ShowPreviewTip(Data(), PreviewPlacement{});
    ASSERT_TRUE(frame->Preview);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->Preview->IsShownOnScreen(); }));
    const wxRect r = frame->GetScreenRect();
    EXPECT_EQ(frame->Preview->GetScreenPosition(), wxPoint(r.GetRight() + 2, r.y));
    EXPECT_TRUE(frame->PreviewHoverMode);
    testsupport::Settle();
    EXPECT_TRUE(frame->IsActive()) << "the preview took the activation";

    frame->ShowPreviewTip(Data(), PreviewPlacement{wxPoint(600, 500), true});
    EXPECT_FALSE(frame->PreviewHoverMode);
    EXPECT_EQ(frame->Preview->GetScreenPosition(), wxPoint(600, 500));

    frame->HidePreview();
    EXPECT_FALSE(frame->Preview->IsShown());
    EXPECT_EQ(stops, 1) << "the list of every tab ends its hover tracking";

    // Without a list on the screen a preview beside it is not shown.
    list->Hide();
    frame->ShowPreviewTip(Data(), PreviewPlacement{});
    EXPECT_FALSE(frame->Preview->IsShown());
}

TEST_F(MainFramePreview, HoverWatchEndsWhenThePointerLeavesTheRows)
{
    wxUIActionSimulator sim;
    const wxPoint overRow = list->ClientToScreen(wxPoint(50, 50));
    sim.MouseMove(overRow);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxGetMousePosition() == overRow; }));
    frame->ShowPreviewTip(Data(), PreviewPlacement{});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->Preview->IsShownOnScreen(); }));
    frame->StartHoverPreviewTimer();
    ASSERT_TRUE(frame->HoverTimer && frame->HoverTimer->IsRunning());
    // A few ticks of the watch pass with the pointer over the row.
    int ticks = 0;
    frame->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& e) {
            ++ticks;
            e.Skip();
        },
        frame->HoverTimer->GetId());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(frame->HoverTimer->IsRunning()) << "over a row the watch goes on";
    EXPECT_EQ(tab->previews, 0);

    // Below the rows: the tab previews its selected row again.
    sim.MouseMove(list->ClientToScreen(wxPoint(50, 200)));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return tab->previews == 1; }));
    EXPECT_FALSE(frame->HoverTimer->IsRunning());
    EXPECT_EQ(stops, 1);
}

} // namespace
