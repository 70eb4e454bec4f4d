// Themed tooltips driven by the real pointer: shown after a rest, a popup
// that takes neither the focus nor clicks, suppression by a click, tool bar
// tools through the tool-enter events, cut notebook tabs; screenshots per
// theme and scale. How long the rest is belongs to the tracker's own tests.

#include "KitShots.h"

#include "kit/FluentNotebook.h"
#include "kit/FluentToolTip.h"
#include "platform/PassivePopup.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

FluentToolTip* ShownTip()
{
    FluentToolTip* tip = ToolTipManager::Get().Tip();
    return tip && tip->IsShown() ? tip : nullptr;
}

// Once the pointer's moves have been handled: no tooltip comes for where it
// is, however long it rests there.
bool NeverDue()
{
    testsupport::Settle();
    return !ToolTipManager::Get().Tracker().IsDue(ToolTipTracker::Clock::now() + std::chrono::hours(1), false);
}

class ToolTips : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        MakeFrame(wxSize(520, 360), "Tooltips");
        target = new wxButton(frame, wxID_ANY, "Target", wxPoint(20, 20), wxSize(140, 40));
        target->SetFont(GetInterfaceFont());
        below = new wxPanel(frame, wxID_ANY, wxPoint(0, 70), wxSize(520, 290));
        below->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        other = new wxButton(frame, wxID_ANY, "Other", wxPoint(200, 20), wxSize(140, 40));
        ShowFrame();
        // The window manager may still move the frame after it is shown: the
        // pointer follows the spot until both agree.
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            const wxPoint spot = frame->ClientToScreen(wxPoint(400, 300));
            if (wxGetMousePosition() == spot)
                return true;
            wxUIActionSimulator().MouseMove(spot);
            return false;
        }));
    }
    wxPoint CentreOf(wxWindow* w) { return w->GetScreenRect().GetPosition() + w->GetSize() / 2; }

    wxButton* target = nullptr;
    wxButton* other = nullptr;
    wxPanel* below = nullptr;
};

TEST_P(ToolTips, ShowsAfterARestBelowPointerWithoutTakingFocusOrClicks)
{
    SetFluentToolTip(target, "Copies the selected clip\n\nto the clipboard");
    other->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == other; }));

    const wxPoint at = CentreOf(target);
    wxUIActionSimulator().MouseMove(at);
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 4s)) << "no tooltip";

    FluentToolTip* tip = ShownTip();
    ASSERT_EQ(tip->Lines().size(), 3u);
    EXPECT_TRUE(tip->Lines()[1].empty());
    EXPECT_EQ(tip->GetPosition(), wxPoint(at.x, at.y + 20));

    // Passive: override-redirect, an empty input shape, the focus stays.
    const auto state = platform::QueryPopupInputState(platform::WindowIdOfNativeHandle(tip->GetHandle()));
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->overrideRedirect);
    EXPECT_EQ(state->inputRectangles, 0);
    EXPECT_EQ(wxWindow::FindFocus(), other);
    EXPECT_EQ(platform::TopLevelWindow(platform::ForegroundWindow()),
              platform::TopLevelWindow(platform::WindowIdOfNativeHandle(frame->GetHandle())));

    // A click on the tooltip lands on the window below it.
    const wxRect r = tip->GetScreenRect();
    bool clickedBelow = false;
    below->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { clickedBelow = true; e.Skip(); });
    const wxPoint onTip(r.x + r.width - 6, r.y + r.height - 6);
    ASSERT_TRUE(below->GetScreenRect().Contains(onTip));
    wxUIActionSimulator sim;
    sim.MouseMove(onTip);
    sim.MouseClick();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return clickedBelow; })) << "the tooltip swallowed the click";
    EXPECT_EQ(ShownTip(), nullptr) << "the tooltip stays after the pointer left its target";
}

TEST_P(ToolTips, AClickSuppressesUntilLeaving)
{
    SetFluentToolTip(target, "Target help");
    wxUIActionSimulator sim;
    sim.MouseMove(CentreOf(target));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 3s));
    const wxPoint shownAt = ShownTip()->GetPosition();

    // Moving within the target leaves it where it is.
    sim.MouseMove(CentreOf(target) + wxPoint(15, 5));
    testsupport::Settle();
    ASSERT_NE(ShownTip(), nullptr);
    EXPECT_EQ(ShownTip()->GetPosition(), shownAt);

    bool clicked = false;
    target->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { clicked = true; });
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicked; }));
    EXPECT_EQ(ShownTip(), nullptr);
    EXPECT_TRUE(NeverDue()) << "comes back on the clicked target";

    // Another target restarts the wait; an empty text removes the tooltip.
    SetFluentToolTip(other, "Other help");
    sim.MouseMove(CentreOf(other));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 3s));
    EXPECT_EQ(ShownTip()->Lines().front(), "Other help");
    SetFluentToolTip(other, "");
    EXPECT_EQ(ShownTip(), nullptr);
    sim.MouseMove(CentreOf(target));
    sim.MouseMove(CentreOf(other));
    EXPECT_TRUE(NeverDue());
    EXPECT_EQ(ShownTip(), nullptr);
}

TEST_P(ToolTips, ChildShowsParentTextAndHeldButtonShowsNothing)
{
    SetFluentToolTip(below, "Panel help");
    auto* child = new wxPanel(below, wxID_ANY, wxPoint(40, 40), wxSize(100, 60));
    wxUIActionSimulator sim;
    sim.MouseMove(child->GetScreenRect().GetPosition() + wxPoint(50, 30));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 3s));
    EXPECT_EQ(ShownTip()->Lines().front(), "Panel help");
    EXPECT_EQ(ToolTipManager::Get().CurrentTarget(), below);

    // Destroying the target forgets it and hides its tooltip.
    below->Destroy();
    EXPECT_EQ(ShownTip(), nullptr);
    EXPECT_EQ(ToolTipManager::Get().CurrentTarget(), nullptr);

    SetFluentToolTip(target, "Target help");
    sim.MouseMove(CentreOf(target));
    sim.MouseDown();
    EXPECT_TRUE(NeverDue());
    EXPECT_EQ(ShownTip(), nullptr);
    sim.MouseUp();
    testsupport::Settle();
}

TEST_P(ToolTips, ToolBarToolsShowTheirShortHelp)
{
    auto* tb = new wxToolBar(below, wxID_ANY, wxPoint(0, 0), wxSize(400, 48));
    tb->AddTool(101, "Copy", wxArtProvider::GetBitmap(wxART_COPY, wxART_TOOLBAR), "Copy the clip");
    tb->AddTool(102, "Plain", wxArtProvider::GetBitmap(wxART_PASTE, wxART_TOOLBAR), "");
    tb->Realize();
    EnableFluentToolBarToolTips(tb);
    int entered = -2;
    tb->Bind(wxEVT_TOOL_ENTER, [&](wxCommandEvent& e) { entered = e.GetSelection(); e.Skip(); });
    testsupport::Settle();

    // GTK lays tools out from the left; walk the pointer right until the
    // tool-enter event names a tool.
    wxUIActionSimulator sim;
    const wxPoint origin = tb->GetScreenPosition();
    for (int x = 4; x < 200 && entered != 101; x += 6) {
        sim.MouseMove(origin + wxPoint(x, tb->GetSize().y / 2));
        testsupport::Settle();
    }
    ASSERT_EQ(entered, 101);
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 3s));
    EXPECT_EQ(ShownTip()->Lines().front(), "Copy the clip");

    // The next tool has no short help: nothing.
    const wxPoint firstTool = wxGetMousePosition();
    for (int dx = 6; dx < 120 && entered != 102; dx += 6) {
        sim.MouseMove(firstTool + wxPoint(dx, 0));
        testsupport::Settle();
    }
    ASSERT_EQ(entered, 102);
    EXPECT_TRUE(NeverDue());
    EXPECT_EQ(ShownTip(), nullptr);
}

TEST_P(ToolTips, CutTabShowsFullCaptionAndFittingTabNone)
{
    auto* book = new FluentNotebook(below, wxID_ANY);
    book->SetSize(0, 0, 520, 200);
    const wxString longCaption = "A very long tab caption that cannot fit in 240 pixels at all";
    book->AddPage(new wxPanel(book), "History", true);
    book->AddPage(new wxPanel(book), longCaption, false);

    wxAuiTabCtrl* strip = book->GetActiveTabCtrl();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(1).rect.width > 0; }));
    const wxRect longTab = strip->GetPage(1).rect;
    wxUIActionSimulator sim;
    sim.MouseMove(strip->ClientToScreen(longTab.GetPosition() + longTab.GetSize() / 2));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 3s));
    EXPECT_EQ(ShownTip()->Lines().size() >= 1, true);
    wxString joined;
    for (const auto& l : ShownTip()->Lines())
        joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, longCaption);

    const wxRect shortTab = strip->GetPage(0).rect;
    sim.MouseMove(strip->ClientToScreen(shortTab.GetPosition() + shortTab.GetSize() / 2));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() == nullptr; }));
    EXPECT_TRUE(NeverDue());
    int tab = -2;
    EXPECT_EQ(book->GetTabToolTip(book->ScreenToClient(wxGetMousePosition()), &tab), "");
    EXPECT_EQ(tab, 0);
}

// The behaviour does not depend on the theme or the scale: one run.
INSTANTIATE_TEST_SUITE_P(Light, ToolTips, ::testing::Values(ThemeScale{false, 1.0}), ParamName);

// Painted in the theme: the surface inside, a border at the edge, text.
class ToolTipShots : public ToolTips
{
};

TEST_P(ToolTipShots, ThemedSurfaceBorderAndText)
{
    SetFluentToolTip(target, "Copies the selected clip\n\nto the clipboard");
    wxUIActionSimulator().MouseMove(CentreOf(target));
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownTip() != nullptr; }, 4s)) << "no tooltip";
    const wxRect r = ShownTip()->GetScreenRect();
    Shot shot;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        shot = Capture({r.x - 8, r.y - 8, r.width + 16, r.height + 16});
        return shot.Ok() && shot.At(r.x + r.width - 3, r.y + r.height / 2) == GetUiTheme().SurfaceBackground;
    })) << "the tooltip never showed its surface colour";
    EXPECT_EQ(shot.At(r.x + r.width / 2, r.y), GetUiTheme().Border);
    EXPECT_GT(shot.CountOther({r.x + 10, r.y + 8, r.width - 20, r.height - 16}, GetUiTheme().SurfaceBackground), 20)
        << "no text painted";
    shot.Save(ShotName("tooltip", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Themes, ToolTipShots,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
