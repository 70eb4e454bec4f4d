// The main window's preview services: beside the list or at a point, the
// focus kept, the hover watch ending when the pointer leaves the rows, and
// hiding.

#include "shell/PreviewController.h"

#include "core/options/LiveOptions.h"
#include "platform/WindowControl.h"
#include "tabs/MyTabFrameBase.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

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
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(80, 80), wxSize(360, 420));
        tab = new PreviewTab(frame);
        list = new wxPanel(tab, wxID_ANY, wxPoint(10, 40), wxSize(300, 300));
        PreviewController::Frame side;
        side.currentTab = [this] { return tab; };
        side.tabs = [this] { return std::vector<MyTabFrameBase*>{tab}; };
        side.settled = [] { return true; };
        side.live = []() -> const LiveOptions& { return GetLiveOptions(); };
        preview = std::make_unique<PreviewController>(*frame, std::move(side));
        PreviewListAccess& lists = preview->Lists();
        lists.listOf = [this](MyTabFrameBase* t) { return t == tab ? list : nullptr; };
        lists.textArea = [](wxWindow* w) { return w->GetScreenRect(); };
        lists.stopHoverTimer = [this](wxWindow*) { ++stops; };
        lists.tracksHover = [](wxWindow*) { return false; };
        lists.hasRowAt = [](wxWindow*, const wxPoint& p) { return p.y < 100; };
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
        preview.reset();
        testsupport::DestroyAndWait(frame);
    }
    ClipPreviewData Data() const
    {
        ClipPreviewData d;
        d.appName = "Editor";
        d.description = "hello\nworld";
        return d;
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<PreviewController> preview;
    PreviewTab* tab = nullptr;
    wxPanel* list = nullptr;
    int stops = 0;
};

TEST_F(MainFramePreview, BesideTheListThenAtAPointThenHidden)
{
    preview->Show(Data(), PreviewPlacement{});
    ASSERT_TRUE(preview->Popup());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return preview->Popup()->IsShownOnScreen(); }));
    const wxRect r = frame->GetScreenRect();
    EXPECT_EQ(preview->Popup()->GetScreenPosition(), wxPoint(r.GetRight() + 2, r.y));
    EXPECT_TRUE(preview->HoverMode());
    testsupport::Settle();
    EXPECT_TRUE(frame->IsActive()) << "the preview took the activation";

    PreviewPlacement atPoint;
    atPoint.point = wxPoint(600, 500);
    atPoint.atPoint = true;
    preview->Show(Data(), atPoint);
    EXPECT_FALSE(preview->HoverMode());
    EXPECT_EQ(preview->Popup()->GetScreenPosition(), wxPoint(600, 500));

    preview->Hide();
    EXPECT_FALSE(preview->Popup()->IsShown());
    EXPECT_EQ(stops, 1) << "the list of every tab ends its hover tracking";

    // Without a list on the screen a preview beside it is not shown.
    list->Hide();
    preview->Show(Data(), PreviewPlacement{});
    EXPECT_FALSE(preview->Popup()->IsShown());
}

TEST_F(MainFramePreview, HoverWatchEndsWhenThePointerLeavesTheRows)
{
    wxUIActionSimulator sim;
    const wxPoint overRow = list->ClientToScreen(wxPoint(50, 50));
    sim.MouseMove(overRow);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxGetMousePosition() == overRow; }));
    preview->Show(Data(), PreviewPlacement{});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return preview->Popup()->IsShownOnScreen(); }));
    preview->StartHoverTimer();
    ASSERT_TRUE(preview->IsHoverTimerRunning());
    // A few ticks of the watch pass with the pointer over the row.
    int ticks = 0;
    preview->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& e) {
            ++ticks;
            e.Skip();
        },
        preview->HoverTimerId());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(preview->IsHoverTimerRunning()) << "over a row the watch goes on";
    EXPECT_EQ(tab->previews, 0);

    // Below the rows: the tab previews its selected row again.
    sim.MouseMove(list->ClientToScreen(wxPoint(50, 200)));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return tab->previews == 1; }));
    EXPECT_FALSE(preview->IsHoverTimerRunning());
    EXPECT_EQ(stops, 1);
}

// The size the X server gave the popup.
wxSize RealSize(wxWindow* popup)
{
    const auto r = platform::WindowRect(platform::WindowIdOfNativeHandle(popup->GetHandle()));
    return r ? wxSize(r->width, r->height) : wxSize();
}

// A preview after a hidden one takes its own size on the screen, with the
// sizes a user meets: a long text, a picture, a short text, each after the
// other one was hidden (a reload, a search or Ctrl+Left hides it), both ways.
TEST_F(MainFramePreview, EachPreviewTakesItsOwnSizeAfterAHide)
{
    ClipPreviewData tall = Data();
    for (int i = 0; i < 40; ++i)
        tall.description += wxString::Format("\nline %d of a long clip", i);
    ClipPreviewData small = Data();
    small.description = "short";
    ClipPreviewData picture = Data();
    picture.created = "2026-12-01 10:20:30";
    wxImage wide(640, 360);
    wide.SetRGB(wxRect(0, 0, 640, 360), 40, 120, 200);
    wxImage high(200, 500);
    high.SetRGB(wxRect(0, 0, 200, 500), 200, 80, 40);
    const struct
    {
        const ClipPreviewData* data;
        const wxImage* image;
    } steps[] = {
        {&tall, nullptr}, {&picture, &wide}, {&small, nullptr}, {&picture, &high},
        {&tall, nullptr}, {&small, nullptr}, {&picture, &wide}, {&picture, &high},
    };
    for (const auto& step : steps) {
        PreviewPlacement placement;
        if (step.image)
            placement.picture = *step.image;
        preview->Show(*step.data, placement);
        PreviewTip* popup = preview->Popup();
        ASSERT_TRUE(popup);
        const wxSize laidOut(popup->Layout().width, popup->Layout().height);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return popup->IsShownOnScreen() && RealSize(popup) == laidOut; }))
            << "laid out " << laidOut.x << "x" << laidOut.y << ", on the screen " << RealSize(popup).x << "x"
            << RealSize(popup).y << (step.image ? " (picture)" : " (text)");
        if (step.image) {
            // The whole picture and the date under it.
            EXPECT_TRUE(popup->Layout().footerShown);
            EXPECT_LE(popup->Layout().footerSeparatorY, laidOut.y);
        }
        preview->Hide();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !popup->IsShownOnScreen(); }));
    }
}

// The popup beside the list follows the main window when it moves.
TEST_F(MainFramePreview, FollowsTheWindowWhenItMoves)
{
    preview->Show(Data(), PreviewPlacement{});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return preview->Popup()->IsShownOnScreen(); }));
    const wxPoint before = frame->GetScreenPosition();
    frame->Move(before + wxPoint(60, 40));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetScreenPosition() != before; }));
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const wxRect r = frame->GetScreenRect();
        return preview->Popup()->GetScreenPosition() == wxPoint(r.GetRight() + 2, r.y);
    })) << "the popup stayed where the window was";

    // And when it is resized.
    const wxSize size = frame->GetSize();
    frame->SetSize(size + wxSize(80, 60));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetSize() != size; }));
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const wxRect r = frame->GetScreenRect();
        return preview->Popup()->GetScreenPosition() == wxPoint(r.GetRight() + 2, r.y);
    })) << "the popup stayed where the window's edge was";
}

// At start the window manager gives the main window its place only after
// the window asked for one (a restored place, or the manager's own choice),
// and the popup does not exist yet: the first preview still goes beside the
// window where it is on the screen, clear of its menus.
TEST_F(MainFramePreview, FirstPreviewAtStartGoesBesideTheWindowWhereItIs)
{
    ASSERT_EQ(preview->Popup(), nullptr) << "a popup before the first preview";
    const platform::WindowId own = platform::WindowIdOfNativeHandle(frame->GetHandle());
    const auto real = [&] { return platform::WindowRect(own); };
    const auto before = real();
    ASSERT_TRUE(before);
    // Moved from outside, as the window manager does: the program learns of it
    // only from the X server.
    const auto moved = testsupport::Run({"xdotool", "windowmove", std::to_string(own), "300", "150"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const auto now = real();
        return now && (now->x != before->x || now->y != before->y) && frame->GetScreenPosition().x > 200;
    })) << "the window did not move";

    preview->Show(Data(), PreviewPlacement{});
    PreviewTip* popup = preview->Popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return popup->IsShownOnScreen(); }));
    const auto expected = [&] {
        const wxRect r = frame->GetScreenRect();
        return wxPoint(r.GetRight() + 2, r.y);
    };
    const auto popupReal = [&] {
        const auto r = platform::WindowRect(platform::WindowIdOfNativeHandle(popup->GetHandle()));
        return r ? wxPoint(r->x, r->y) : wxPoint(-1, -1);
    };
    EXPECT_TRUE(testsupport::PumpUntil([&] { return popupReal() == expected(); }))
        << "popup at " << popupReal().x << "," << popupReal().y << ", beside the window " << expected().x << ","
        << expected().y;
    const auto window = real();
    ASSERT_TRUE(window);
    EXPECT_FALSE(wxRect(window->x, window->y, window->width, window->height).Intersects(popup->GetScreenRect()))
        << "the popup covers the window";
}

} // namespace
