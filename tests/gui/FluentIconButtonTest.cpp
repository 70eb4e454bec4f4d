// The icon button on the screen: one wxEVT_BUTTON per Enter or click, the
// hover, pressed and focus pictures, the disabled state; screenshots.

#include "KitShots.h"

#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

class IconButton : public KitTest
{
protected:
    // Lays out two live buttons and a disabled one, then returns once the first is on the screen
    // in its resting colour. The pictures the tests look for all start from that state.
    void Build()
    {
        MakeFrame(wxSize(360, 160), "Icon button");
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        const int iconSize = panel->FromDIP(24); // the plate is DIP-sized, so is its icon
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        first = new FluentIconButton(panel, 501, FluentIcons::Get(FLUENT_DELETE_24_REGULAR, iconSize), "Delete");
        second = new FluentIconButton(panel, 502, FluentIcons::Get(FLUENT_COPY_16_REGULAR, iconSize), "Copy");
        disabled = new FluentIconButton(panel, 503, FluentIcons::Get(FLUENT_ADD_16_REGULAR, iconSize), "Add");
        disabled->Disable();
        for (auto* b : {first, second, disabled})
            row->Add(b, 0, wxALL, 8);
        panel->SetSizer(row);
        // One handler on the panel hears all three buttons, since button events go up to the
        // parent. The ids 501 to 503 keep the senders apart.
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        ShowFrame();
        // Moves the pointer to an empty corner of the frame, so no button starts out hovered.
        wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(340, 140)));
        // The point (4, 4) lies in the corner of the plate, away from the icon and the focus ring,
        // so it shows the plate's fill alone. The hover and pressed checks use it too.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Pixel(first, 4, 4) == GetUiTheme().ControlBackground; }))
            << "never painted";
    }
    ThemeColour Pixel(wxWindow* w, int x, int y)
    {
        const wxPoint p = w->ClientToScreen(wxPoint(x, y));
        const Shot s = Capture({p.x, p.y, 1, 1});
        return s.Ok() ? s.At(p.x, p.y) : ThemeColour();
    }
    bool WaitPixel(wxWindow* w, int x, int y, const ThemeColour& c)
    {
        return testsupport::PumpUntil([&] { return Pixel(w, x, y) == c; });
    }

    wxPanel* panel = nullptr;
    FluentIconButton *first = nullptr, *second = nullptr, *disabled = nullptr;
    std::vector<int> clicks;
};

TEST_P(IconButton, EnterAndClickSendOneEventEach)
{
    Build();
    EXPECT_EQ(first->GetBestSize(), wxSize(36, 32)); // DIP only: the interface scale does not enter
    first->SetFocus();
    // Focus may arrive later than the call that asks for it, and a key sent before that would miss
    // the button.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    // Each input is followed by a wait for its own event, so the count ties every event to the key
    // or click that caused it.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks.size() == 1; }));
    sim.Char(WXK_NUMPAD_ENTER);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks.size() == 2; }));
    sim.Char(' ');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks.size() == 3; }));
    sim.MouseMove(second->GetScreenRect().GetPosition() + second->GetSize() / 2);
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks.size() == 4; }));
    // Three keys on the first button, then one click on the second. An extra event from any of
    // them would change the list.
    EXPECT_EQ(clicks, (std::vector<int>{501, 501, 501, 502}));
    EXPECT_TRUE(second->HasFocus());

    // A disabled button sends nothing, by mouse or key.
    sim.MouseMove(disabled->GetScreenRect().GetPosition() + disabled->GetSize() / 2);
    sim.MouseClick();
    // There is no event to wait for, so pending input is worked off first; the count must then
    // still be 4.
    testsupport::Settle();
    EXPECT_EQ(clicks.size(), 4u);
}

TEST_P(IconButton, HoverPressedAndFocusPictures)
{
    Build();
    const UiTheme& theme = GetUiTheme();
    wxUIActionSimulator sim;
    const wxPoint centre = first->GetScreenRect().GetPosition() + first->GetSize() / 2;
    sim.MouseMove(centre);
    EXPECT_TRUE(WaitPixel(first, 4, 4, theme.Hover)) << "no hover colour";
    // Press and release are sent apart, because the pressed colour shows only while the button is
    // held down.
    sim.MouseDown();
    EXPECT_TRUE(WaitPixel(first, 4, 4, theme.Pressed)) << "no pressed colour";
    // The pointer has not moved, so the plate goes back to the hover colour and not to the resting
    // one. The release also completes the click and leaves the focus here.
    sim.MouseUp();
    EXPECT_TRUE(WaitPixel(first, 4, 4, theme.Hover));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks.size() == 1 && first->HasFocus(); }));
    // The accent ring 2 DIP inside the plate, gone when the focus leaves.
    const int h = first->GetClientSize().y;
    // With the pointer gone the focus stays, so the ring is seen on a resting plate.
    sim.MouseMove(frame->ClientToScreen(wxPoint(340, 140)));
    EXPECT_TRUE(WaitPixel(first, 2, h / 2, theme.Accent)) << "no focus ring";
    // Two pixels further in than the ring, the plate's own colour is back: the ring is a thin line
    // and not a fill.
    EXPECT_EQ(Pixel(first, 4, h / 2), theme.ControlBackground);
    const Shot shot = Capture(ScreenRectOf(panel));
    shot.Save(ShotName("iconbutton", GetParam()));
    // Focus can be in one place only, so this one call has to clear the first ring and draw the
    // second.
    second->SetFocus();
    EXPECT_TRUE(WaitPixel(first, 2, h / 2, theme.ControlBackground)) << "the ring stayed";
    EXPECT_TRUE(WaitPixel(second, 2, h / 2, theme.Accent));

    // Disabled: plate only in ControlBackground, a greyed icon, no hover.
    sim.MouseMove(disabled->GetScreenRect().GetPosition() + disabled->GetSize() / 2);
    testsupport::Settle();
    testsupport::WaitPainted(disabled);
    EXPECT_EQ(Pixel(disabled, 4, 4), theme.ControlBackground);
    const Shot d = Capture(ScreenRectOf(disabled));
    // Counts pixels that differ from the plate, which shows that something is drawn on it; the
    // exact grey is not tested.
    EXPECT_GT(d.CountOther(ScreenRectOf(disabled), theme.ControlBackground), 10) << "no icon";

    // Another background: the plate takes it, the hover blends it.
    const wxColour other(200, 100, 50);
    // A colour passed in by the test, so a plate still painted in the theme's ControlBackground
    // would be noticed.
    first->SetButtonBackground(other);
    sim.MouseMove(frame->ClientToScreen(wxPoint(340, 140)));
    EXPECT_TRUE(WaitPixel(first, 4, 4, FromWx(other)));
    sim.MouseMove(centre);
    // The expected colour is worked out by the theme from the new background. The plain Hover
    // colour used above belongs to the default plate.
    EXPECT_TRUE(WaitPixel(first, 4, 4, theme.StateColour(FromWx(other), false)));
}

// Each test runs four times, with both theme settings at scales 1.0 and 1.5. ShotName gets the
// same parameter for the pictures.
INSTANTIATE_TEST_SUITE_P(Themes, IconButton,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
