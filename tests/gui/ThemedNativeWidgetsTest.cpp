// Native widgets in a themed window stand out from its background in both
// themes: a group box's frame, an empty (0 %) progress bar, the filled part
// of a slider, and a disabled check box's mark differs from an enabled
// one's; screenshots.

#include "KitShots.h"

#include "kit/ThemedMenus.h"

#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cmath>

using namespace kittest;

namespace {

double Luminance(const ThemeColour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// The largest luminance distance from `c` in a screen rectangle.
double MostApart(const Shot& shot, const platform::ScreenRect& r, const ThemeColour& c)
{
    double most = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            most = std::max(most, std::abs(Luminance(shot.At(x, y)) - Luminance(c)));
    return most;
}

// Pixels in a screen rectangle within 40 of `c` in every channel.
int Near(const Shot& shot, const platform::ScreenRect& r, const ThemeColour& c)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const ThemeColour p = shot.At(x, y);
            n += std::abs(p.r - c.r) <= 40 && std::abs(p.g - c.g) <= 40 && std::abs(p.b - c.b) <= 40 ? 1 : 0;
        }
    return n;
}

using ThemedNativeWidgets = KitTest;

TEST_P(ThemedNativeWidgets, StandOutFromTheBackground)
{
    ApplyThemeToToolkit();
    MakeFrame(wxSize(420, 360), "Native widgets");
    frame->SetForegroundColour(ToWx(GetUiTheme().Text));
    auto* box = new wxStaticBoxSizer(wxVERTICAL, frame, "Group");
    auto* gauge = new wxGauge(box->GetStaticBox(), wxID_ANY, 100, wxDefaultPosition, wxSize(300, -1));
    gauge->SetValue(0);
    auto* slider = new wxSlider(box->GetStaticBox(), wxID_ANY, 50, 0, 100, wxDefaultPosition, wxSize(300, -1));
    auto* enabled = new wxCheckBox(box->GetStaticBox(), wxID_ANY, "Enabled");
    auto* disabled = new wxCheckBox(box->GetStaticBox(), wxID_ANY, "Disabled");
    enabled->SetValue(true);
    disabled->SetValue(true);
    disabled->Disable();
    for (wxWindow* w : std::initializer_list<wxWindow*>{gauge, slider, enabled, disabled})
        box->Add(w, 0, wxALL, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 1, wxEXPAND | wxALL, 20);
    frame->SetSizer(sizer);
    frame->Layout();
    ShowFrame();
    ASSERT_TRUE(testsupport::WaitPainted(frame));

    const Shot shot = Capture(ScreenRectOf(frame));
    ASSERT_TRUE(shot.Ok());
    shot.Save(ShotName("native-widgets", GetParam()));
    const ThemeColour background = GetUiTheme().WindowBackground;
    const double needed = 40;

    // The frame's left edge, beside the controls.
    const wxRect boxRect = box->GetStaticBox()->GetScreenRect();
    EXPECT_GE(MostApart(shot, {boxRect.x - 4, boxRect.y + boxRect.height / 2, 10, 20}, background), needed)
        << "the group box's frame is hard to see";
    const wxRect g = gauge->GetScreenRect();
    EXPECT_GE(MostApart(shot, {g.x + 20, g.y, g.width - 40, g.height}, background), needed)
        << "the empty progress bar is hard to see";
    // The filled part of the slider, left of its handle: the accent.
    const wxRect s = slider->GetScreenRect();
    EXPECT_GT(Near(shot, {s.x + 10, s.y, s.width / 4, s.height}, GetUiTheme().Accent), 10)
        << "the slider's filled part is not in the accent colour";
    // The marks (left of the labels) differ.
    const wxRect e = enabled->GetScreenRect(), d = disabled->GetScreenRect();
    int differ = 0;
    for (int y = 0; y < std::min(e.height, d.height); ++y)
        for (int x = 0; x < 24; ++x)
            differ += std::abs(Luminance(shot.At(e.x + x, e.y + y)) - Luminance(shot.At(d.x + x, d.y + y))) > 30;
    EXPECT_GT(differ, 20) << "the disabled check box's mark looks enabled";
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemedNativeWidgets,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}), ParamName);

} // namespace
