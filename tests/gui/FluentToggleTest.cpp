// The toggle switch on the screen: one wxEVT_CHECKBOX per click or Space,
// the track and knob colours on and off, the disabled picture, the label
// wrapping that tells the settings page once; screenshots.

#include "KitShots.h"

#include "core/kit/ToggleLayout.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsLayoutEvent.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Three switches, one on, one off and one disabled, stand on a scrolled page that records what
// they send. Screen checks take their positions from LayoutToggle and not from fixed numbers, so
// they hold at every scale.
class Toggle : public KitTest
{
protected:
    void Build()
    {
        // Wide enough for the best width at scale 1.5 (72 + 360 DIP).
        MakeFrame(wxSize(700, 300), "Toggle");
        page = new wxScrolledWindow(frame);
        page->SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
        page->SetForegroundColour(ToWx(GetUiTheme().Text));
        // Both handlers sit on the page and are bound before the switches exist. The events travel
        // up from the child, so one handler serves the three switches.
        page->Bind(EVT_SETTINGS_LAYOUT_CHANGED, [this](wxCommandEvent&) { ++layoutRequests; });
        page->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { events.push_back({e.GetId(), e.IsChecked()}); });
        on = new FluentToggle(page, 901, "Start the program when I sign in to the desktop");
        on->SetValue(true);
        off = new FluentToggle(page, 902, "Play a sound on &copy");
        disabled = new FluentToggle(page, 903, "Disabled switch");
        disabled->Disable();
        auto* col = new wxBoxSizer(wxVERTICAL);
        for (auto* t : {on, off, disabled})
            col->Add(t, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
        page->SetSizer(col);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        ShowFrame();
        // Parks the pointer in the lower right corner of the frame, away from the switches,
        // because hovering changes the track colour.
        wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(690, 290)));
        // The knob of the switch that is on has a colour of its own, so seeing it proves that the
        // window has been painted.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Pixel(on, KnobCentre(on)) == GetUiTheme().TextOnAccent(); }))
            << "never painted";
        // The pointer may have started over a switch (where an earlier test
        // left it): the colours are read once none is hovered and each has
        // painted since.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !on->IsHovered() && !off->IsHovered(); }));
        for (FluentToggle* t : {on, off, disabled})
            ASSERT_TRUE(testsupport::WaitPainted(t));
    }
    ToggleParts Parts(FluentToggle* t)
    {
        // Works out track and knob in client coordinates from the current size and value. After a
        // flip the same call therefore gives the knob's new place.
        return LayoutToggle(t->GetClientSize().x, t->GetClientSize().y, t->GetValue(), false,
                            [t](int v) { return FromDIPScaled(t, v); });
    }
    wxPoint KnobCentre(FluentToggle* t)
    {
        const KitRect k = Parts(t).knob;
        return {k.x + k.width / 2, k.y + k.height / 2};
    }
    // Inside the track, beside the knob.
    wxPoint TrackSpot(FluentToggle* t)
    {
        const ToggleParts p = Parts(t);
        // The knob is at the right when on and at the left when off, so the spot is taken half a
        // track height from the opposite end. With a track at x = 100 and a height of 22, the spot
        // when on is x = 111.
        const int x = t->GetValue() ? p.track.x + p.track.height / 2 : p.track.Right() - p.track.height / 2;
        return {x, p.track.y + p.track.height / 2};
    }
    ThemeColour Pixel(wxWindow* w, wxPoint at)
    {
        const wxPoint p = w->ClientToScreen(at);
        // Grabs 3 by 3 pixels and reads the middle one. A failed capture returns an arbitrary
        // colour, so a caller waiting for a theme colour tries again.
        const Shot s = Capture({p.x - 1, p.y - 1, 3, 3});
        if (!s.Ok())
            return ThemeColour(1, 2, 3);
        const ThemeColour c = s.At(p.x, p.y);
        return c;
    }
    bool WaitPixel(wxWindow* w, wxPoint at, const ThemeColour& c)
    {
        // The point is fixed by the caller before the wait; only the colour is read again, so the
        // switch must already have its final value.
        return testsupport::PumpUntil([&] { return Pixel(w, at) == c; });
    }

    wxScrolledWindow* page = nullptr;
    FluentToggle *on = nullptr, *off = nullptr, *disabled = nullptr;
    // Counts EVT_SETTINGS_LAYOUT_CHANGED, with which a switch tells its page that it needs another
    // height.
    int layoutRequests = 0;
    // Pairs of switch id and the new state carried by the event.
    std::vector<std::pair<int, bool>> events;
};

TEST_P(Toggle, ClickAndSpaceFlipOnceWithTheirColours)
{
    Build();
    const UiTheme& theme = GetUiTheme();
    EXPECT_EQ(Pixel(on, TrackSpot(on)), theme.Accent);
    EXPECT_EQ(Pixel(off, TrackSpot(off)), theme.ToggleOff);
    EXPECT_EQ(Pixel(off, KnobCentre(off)), theme.ToggleKnob);
    EXPECT_EQ(Pixel(disabled, TrackSpot(disabled)), theme.Border);
    EXPECT_EQ(Pixel(disabled, KnobCentre(disabled)), theme.SecondaryText);
    const ToggleParts p = Parts(on);
    EXPECT_EQ(p.track.width, FromDIPScaled(on, 44));
    EXPECT_EQ(on->GetClientSize().x - p.track.Right(), FromDIPScaled(on, 4) + 1);
    Capture(ScreenRectOf(page)).Save(ShotName("toggle", GetParam()));

    wxUIActionSimulator sim;
    sim.MouseMove(off->ClientToScreen(TrackSpot(off)));
    // Waits until the switch has noticed the pointer, so the click surely lands on it.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return off->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return events.size() == 1; }));
    // The first event has arrived; settling gives a second one time to show up before the exact
    // comparison.
    testsupport::Settle();
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{902, true}})) << "a click flips once";
    EXPECT_TRUE(off->GetValue());
    // On: knob on the right in TextOnAccent, the track lighter under the pointer.
    EXPECT_TRUE(WaitPixel(off, KnobCentre(off), theme.TextOnAccent()));
    // The pointer is still over the switch, so its track shows the hover colour. ChangeLightness
    // takes 100 as unchanged, and 110 is a tenth lighter.
    EXPECT_TRUE(WaitPixel(off, TrackSpot(off), FromWx(ToWx(theme.Accent).ChangeLightness(110))));

    // The click must also have given the switch the focus, or the Space below would go to another
    // window.
    EXPECT_TRUE(off->HasFocus());
    sim.Char(' ');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return events.size() == 2; }));
    EXPECT_FALSE(off->GetValue());
    EXPECT_FALSE(events.back().second);

    // A disabled switch sends nothing.
    sim.MouseMove(disabled->ClientToScreen(TrackSpot(disabled)));
    sim.MouseClick();
    // Nothing is expected here, so there is no condition to wait for; the pause gives an unwanted
    // event time to arrive, and the count must stay at 2.
    testsupport::Settle();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(disabled->GetValue());
}

TEST_P(Toggle, NarrowingWrapsTheLabelAndTellsThePageOnce)
{
    Build();
    const int before = on->GetMinSize().y;
    EXPECT_GE(on->GetSize().y, FromDIPScaled(on, 48));
    // Requests sent during the first layout don't count; from here on the number belongs to the
    // resizing below.
    layoutRequests = 0;
    // Narrow enough for the long label to need another line.
    int narrow = on->GetSize().x;
    // Narrows in steps of 10 pixels until the wrapped height changes. The floor of 150 ends the
    // loop even if the label never wraps, and the ASSERT after it then stops the test.
    while (narrow > 150 && on->WrappedHeight(narrow) == on->WrappedHeight(on->GetSize().x))
        narrow -= 10;
    ASSERT_NE(on->WrappedHeight(narrow), on->WrappedHeight(on->GetSize().x));
    // The height stays as it was; the switch raises its minimum height and asks the page once for
    // a new layout. Both happen inside SetSize, so the checks follow without waiting.
    on->SetSize(wxSize(narrow, on->GetSize().y));
    EXPECT_EQ(layoutRequests, 1);
    EXPECT_GT(on->GetMinSize().y, before);
    // A width that keeps the line count sends nothing.
    on->SetSize(wxSize(narrow - 1, on->GetSize().y));
    // One pixel less can itself push a word to the next line, which would rightly send another
    // request, so the count is checked only if the height is unchanged.
    if (on->WrappedHeight(narrow - 1) == on->WrappedHeight(narrow)) {
        EXPECT_EQ(layoutRequests, 1);
    }
}

// The scales below and above 1.0 make sure that positions and sizes are scaled, not taken as plain
// pixels.
INSTANTIATE_TEST_SUITE_P(Themes, Toggle,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}, ThemeScale{false, 0.75}),
                         ParamName);

} // namespace
