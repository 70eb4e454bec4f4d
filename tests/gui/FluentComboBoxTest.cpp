// The combo box on the screen: the first choice shown without an event,
// one wxEVT_COMBOBOX per pick, hover and disabled pictures, the list at
// least as wide as its widest item, the accessible name; screenshots.

#include "KitShots.h"

#include "kit/FluentComboBox.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Each test calls Build() itself, as its first step. The parameter picks theme and scale, and the
// expected colours are read from GetUiTheme() rather than written as numbers.
class ComboBox : public KitTest
{
protected:
    void Build()
    {
        MakeFrame(wxSize(420, 320), "Combo box");
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        // Command events travel from a child to its parent, so one handler on the panel hears both
        // boxes. It stores the index of the choice: picking "Dark" adds 1.
        panel->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { picks.push_back(e.GetSelection()); });
        wxArrayString choices;
        choices.Add("Light");
        choices.Add("Dark");
        // Long enough to outgrow the 160 DIP field, which is what makes the check of the list's
        // width mean something.
        choices.Add("Follow the system setting of the desktop, whatever it is");
        combo = new FluentComboBox(panel, 801, choices);
        disabled = new FluentComboBox(panel, 802, choices);
        disabled->Disable();
        auto* col = new wxBoxSizer(wxVERTICAL);
        col->Add(combo, 0, wxALL, 10);
        col->Add(disabled, 0, wxALL, 10);
        panel->SetSizer(col);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        ShowFrame();
        // Parks the pointer near the lower right corner, clear of both boxes. Left where an
        // earlier test put it, it could show a hover fill here.
        wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(400, 300)));
        // The resting fill proves the first paint is done. The point is 3 pixels below the top
        // edge, above the text.
        ASSERT_TRUE(WaitPixel(combo, combo->GetSize().x / 2, 3, GetUiTheme().ControlBackground));
    }
    ThemeColour Pixel(wxWindow* w, int x, int y)
    {
        // Capture works in screen coordinates, so the point is converted from the window's own
        // first, and the shot is read at that same screen point.
        const wxPoint p = w->ClientToScreen(wxPoint(x, y));
        const Shot s = Capture({p.x, p.y, 1, 1});
        return s.Ok() ? s.At(p.x, p.y) : ThemeColour();
    }
    bool WaitPixel(wxWindow* w, int x, int y, const ThemeColour& c)
    {
        // A repaint comes some time after its cause, so a fresh one-pixel shot is taken on each
        // round until the colour matches or the wait runs out.
        return testsupport::PumpUntil([&] { return Pixel(w, x, y) == c; });
    }

    wxPanel* panel = nullptr;
    FluentComboBox* combo = nullptr;
    FluentComboBox* disabled = nullptr;
    std::vector<int> picks;
};

TEST_P(ComboBox, PickSendsOneEventAndListIsWideEnough)
{
    Build();
    EXPECT_EQ(combo->GetValue(), "Light");
    EXPECT_TRUE(picks.empty()) << "the first selection sent an event";
    EXPECT_EQ(combo->GetSize().y, combo->GetBestSize().y);
    // The field's best width is fixed and does not follow the choices; only the list grows with
    // them.
    EXPECT_EQ(combo->GetBestSize().x, combo->FromDIP(160));

    wxUIActionSimulator sim;
    sim.MouseMove(combo->GetScreenRect().GetPosition() + combo->GetSize() / 2);
    EXPECT_TRUE(WaitPixel(combo, combo->GetSize().x / 2, 3, GetUiTheme().Hover)) << "no hover fill";
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return combo->IsPopupShown(); }));
    wxWindow* list = combo->GetPopupControl()->GetControl();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->IsShownOnScreen(); }));
    // Wider than the field: the widest item, a scroll bar and 20 DIP.
    EXPECT_GE(list->GetSize().x, combo->GetTextExtent(combo->GetString(2)).x + combo->FromDIP(20));
    EXPECT_GT(list->GetSize().x, combo->GetSize().x);
    const wxRect lr = list->GetScreenRect();
    const wxRect fr = combo->GetScreenRect();
    // Covers field and list together with 12 pixels around them: it starts 12 to the left of and
    // above the field, and the 24 added to the size gives 12 beyond the far edges.
    Capture({fr.x - 12, fr.y - 12, std::max(lr.GetRight(), fr.GetRight()) - fr.x + 24, lr.GetBottom() - fr.y + 24})
        .Save(ShotName("combobox-open", GetParam()));
    EXPECT_TRUE(WaitPixel(combo, combo->GetSize().x / 2, combo->GetSize().y - 1, GetUiTheme().Accent))
        << "no accent underline while open";

    // Pick "Dark", the second item.
    const int itemH = combo->GetSize().y;
    // Rows are taken to be as high as the field, so one and a half heights down is the middle of
    // the second row: for a height of 32, y is 48.
    sim.MouseMove(list->ClientToScreen(wxPoint(30, itemH + itemH / 2)));
    // The click comes only after the pointer has selected row 1, so it cannot land on a stale
    // selection.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        auto* vl = dynamic_cast<wxVListBox*>(list);
        return vl && vl->GetSelection() == 1;
    })) << "the pointer does not select the item";
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !picks.empty() && !combo->IsPopupShown(); }));
    // Gives a second event time to arrive; without this pause the comparison with exactly one pick
    // could pass too early.
    testsupport::Settle();
    EXPECT_EQ(picks, std::vector<int>{1});
    EXPECT_EQ(combo->GetValue(), "Dark");
}

TEST_P(ComboBox, DisabledAccessibleNameAndHeightCap)
{
    Build();
    const UiTheme& theme = GetUiTheme();
    wxUIActionSimulator sim;
    sim.MouseMove(disabled->GetScreenRect().GetPosition() + disabled->GetSize() / 2);
    // No change is expected, so there is no colour to wait for. Settling gives a wrong hover fill
    // time to appear before the pixel is read.
    testsupport::Settle();
    testsupport::WaitPainted(disabled);
    EXPECT_EQ(Pixel(disabled, disabled->GetSize().x / 2, 3), theme.ControlBackground) << "hover on a disabled box";
    EXPECT_EQ(Pixel(disabled, disabled->GetSize().x / 2, disabled->GetSize().y - 1), theme.ControlUnderline);
    const wxRect dr = disabled->GetScreenRect();
    const Shot s = Capture({dr.x, dr.y, dr.width, dr.height});
    // Only exact matches count, and smoothed glyph edges are mixed with the background, hence the
    // low bar.
    EXPECT_GT(s.Count({dr.x, dr.y, dr.width, dr.height}, theme.DisabledText), 3) << "text not in DisabledText";
    sim.MouseMove(frame->ClientToScreen(wxPoint(400, 300)));
    ASSERT_TRUE(WaitPixel(combo, combo->GetSize().x / 2, 3, theme.ControlBackground));
    Capture(ScreenRectOf(panel)).Save(ShotName("combobox", GetParam()));

    combo->SetAccessibleName("Theme");
    EXPECT_EQ(combo->GetAccessibleName(), "Theme");
    combo->SetAccessibleName("");
    EXPECT_EQ(combo->GetAccessibleName(), "");

    // A width of -1 keeps the present one. The height asked for is 300, but the box stops at 255
    // pixels, the same number at both scales.
    combo->SetSize(wxSize(-1, 300));
    EXPECT_EQ(combo->GetSize().y, 255);
}

INSTANTIATE_TEST_SUITE_P(Themes, ComboBox,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
