// Native check boxes and radio buttons in a themed window: a disabled one
// is drawn in the theme's disabled text colour although the window gives
// every child the theme's text colour; screenshots.

#include "KitShots.h"

#include "kit/ThemedMenus.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include <cstdlib>

using namespace kittest;

namespace {

class ThemedCheckBox : public KitTest
{
protected:
    // Pixels of the control's label within 40 of `c` in every channel.
    static int Near(const Shot& shot, const wxWindow* w, const ThemeColour& c)
    {
        const platform::ScreenRect r = ScreenRectOf(w);
        int n = 0;
        // The label starts right of the mark (at most 30 pixels wide).
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x + 30; x < r.x + r.width; ++x) {
                const ThemeColour p = shot.At(x, y);
                n += std::abs(p.r - c.r) <= 40 && std::abs(p.g - c.g) <= 40 && std::abs(p.b - c.b) <= 40 ? 1 : 0;
            }
        return n;
    }
};

TEST_P(ThemedCheckBox, DisabledLooksDisabled)
{
    ApplyThemeToToolkit();
    MakeFrame(wxSize(360, 220), "Check boxes");
    // As every dialog does: the theme's colours on the window, inherited by
    // its controls.
    frame->SetForegroundColour(ToWx(GetUiTheme().Text));
    auto* enabled = new wxCheckBox(frame, wxID_ANY, "Enabled and checked");
    auto* disabled = new wxCheckBox(frame, wxID_ANY, "Disabled and checked");
    auto* radio = new wxRadioButton(frame, wxID_ANY, "Disabled choice", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    enabled->SetValue(true);
    disabled->SetValue(true);
    disabled->Disable();
    radio->SetValue(true);
    radio->Disable();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxWindow* w : {static_cast<wxWindow*>(enabled), static_cast<wxWindow*>(disabled), static_cast<wxWindow*>(radio)})
        sizer->Add(w, 0, wxALL, 12);
    frame->SetSizer(sizer);
    frame->Layout();
    ShowFrame();
    ASSERT_TRUE(testsupport::WaitPainted(frame));

    const Shot shot = Capture(ScreenRectOf(frame));
    ASSERT_TRUE(shot.Ok());
    shot.Save(ShotName("checkbox-disabled", GetParam()));
    const ThemeColour text = GetUiTheme().Text;
    EXPECT_GT(Near(shot, enabled, text), 20) << "the enabled label is in the text colour";
    EXPECT_EQ(Near(shot, disabled, text), 0) << "the disabled label keeps the enabled text colour";
    EXPECT_EQ(Near(shot, radio, text), 0) << "the disabled choice keeps the enabled text colour";
    EXPECT_GT(Near(shot, disabled, GetUiTheme().DisabledText), 10) << "the disabled label is in the disabled colour";
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemedCheckBox, ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}),
                         ParamName);

} // namespace
