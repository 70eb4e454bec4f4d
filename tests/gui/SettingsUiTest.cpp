// Settings pages on the screen: cards with rows and toggles, one layout per
// burst of height reports, labels re-wrapping when the page narrows, the
// focused control scrolled into view; screenshots.

#include "KitShots.h"

#include "kit/FluentComboBox.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsUi.h"
#include "platform/WidgetSize.h"

#include <wx/button.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Shows a settings page of two cards in a real frame and checks it by captured pixels, counted
// layout passes and the sizes and positions of its controls. CountingSizer is the page's top sizer
// and counts each pass before handing it to wxBoxSizer, which places the children. Build creates
// the frame, the page and the controls and keeps pointers to them in the fixture, so a test has to
// call it before it touches any of them. Layout, wrapping and scrolling may follow later from
// events, which is why the tests pump the event loop until the expected state is there.
class CountingSizer : public wxBoxSizer
{
public:
    CountingSizer() : wxBoxSizer(wxVERTICAL) {}
    void RepositionChildren(const wxSize& minSize) override
    {
        ++layouts;
        wxBoxSizer::RepositionChildren(minSize);
    }
    int layouts = 0;
};

class Settings : public KitTest
{
protected:
    // Returns once the card is on the screen. A small height, such as 300, makes the page overflow
    // and scroll.
    void Build(int height = 520)
    {
        MakeFrame(wxSize(640, height), "Settings");
        page = new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
        SettingsUi::InitPage(page);
        sizer = new CountingSizer();
        page->SetSizer(sizer);
        card = SettingsUi::AddCard(page, sizer, "General", true);
        SettingsUi::Row r = SettingsUi::AddRow(card, page, "Theme",
                                               "The colours of every window; a change takes effect at the next start "
                                               "of the program");
        wxArrayString themes;
        themes.Add("Follow the system");
        themes.Add("Light");
        themes.Add("Dark");
        combo = new FluentComboBox(r.row, wxID_ANY, themes);
        r.sizer->Add(combo, 0, wxALIGN_CENTER_VERTICAL);
        plainRow = SettingsUi::AddRow(card, page, "Language", "").row;
        toggle = SettingsUi::AddToggle(card, 42, "Start the program when I sign in", "autostart");
        wxFluentLast = SettingsUi::AddCard(page, sizer, "Snippets", false);
        // Six toggles push the Reset row far down, which gives the focus test something to scroll
        // to.
        for (int i = 0; i < 6; ++i)
            SettingsUi::AddToggle(wxFluentLast, 100 + i, wxString::Format("Snippet option number %d", i + 1),
                                  wxString::Format("opt%d", i));
        SettingsUi::Row last = SettingsUi::AddRow(wxFluentLast, page, "Reset", "Forget every snippet setting");
        bottomButton = new wxButton(last.row, wxID_ANY, "Reset");
        last.sizer->Add(bottomButton, 0, wxALIGN_CENTER_VERTICAL);
        auto* fs = new wxBoxSizer(wxVERTICAL);
        fs->Add(page, 1, wxEXPAND);
        frame->SetSizer(fs);
        frame->Layout();
        ShowFrame();
        // Samples the middle of the card's top edge: the border colour in the first pixel row and
        // the surface colour two below it. Until both are there, a capture could show a window not
        // yet painted.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            const wxRect r = card->GetScreenRect();
            const Shot s = Capture({r.x, r.y, r.width, r.height});
            return s.Ok() && s.At(r.x + r.width / 2, r.y + 2) == GetUiTheme().SurfaceBackground &&
                   s.At(r.x + r.width / 2, r.y) == GetUiTheme().Border;
        })) << "the card was never painted";
    }

    // Filled by Build. The windows belong to their parents and the sizer to the page, so the
    // fixture deletes none of them, and all dangle once the frame is destroyed.
    wxScrolledWindow* page = nullptr;
    CountingSizer* sizer = nullptr;
    FluentSettingsCard* card = nullptr;
    FluentSettingsCard* wxFluentLast = nullptr;
    FluentComboBox* combo = nullptr;
    FluentToggle* toggle = nullptr;
    wxWindow* plainRow = nullptr;
    wxButton* bottomButton = nullptr;
};

TEST_P(Settings, CardsRowsAndScreenshot)
{
    Build();
    const UiTheme& theme = GetUiTheme();
    EXPECT_GE(plainRow->GetSize().y, FromDIPScaled(plainRow, 48));
    // Theme, Language and the toggle: a toggle counts as a row too.
    ASSERT_EQ(card->Rows().size(), 3u);
    const wxRect r = card->GetScreenRect();
    const Shot shot = Capture({r.x, r.y, r.width, r.height});
    // A separator line under every row and toggle.
    for (wxWindow* row : card->Rows()) {
        const wxRect rr = row->GetRect();
        const wxPoint p = card->ClientToScreen(wxPoint(rr.x + rr.width / 2, rr.y + rr.height));
        // A line that would fall below the card lies outside the capture and is not looked for.
        if (p.y < r.y + r.height) {
            EXPECT_EQ(shot.At(p.x, p.y), theme.Border) << row->GetName();
        }
    }
    Capture(ScreenRectOf(frame)).Save(ShotName("settings", GetParam()));
}

TEST_P(Settings, OneLayoutPerBurstAndLabelsFollowTheWidth)
{
    Build();
    // What one layout of the page costs in sizer passes (fitting the
    // scroll range may add one).
    sizer->layouts = 0;
    wxCommandEvent now(EVT_SETTINGS_LAYOUT_CHANGED, 0);
    // 1 asks for the layout at once: the passes are counted right after ProcessEvent, with no
    // pumping between.
    now.SetInt(1);
    page->GetEventHandler()->ProcessEvent(now);
    const int perLayout = sizer->layouts;
    ASSERT_GT(perLayout, 0) << "immediate mode did not lay out";

    sizer->layouts = 0;
    for (int i = 0; i < 25; ++i) {
        wxCommandEvent ev(EVT_SETTINGS_LAYOUT_CHANGED, 0);
        // 0 lets the layout wait, so the 25 reports may move nothing until the event loop runs.
        ev.SetInt(0);
        page->GetEventHandler()->ProcessEvent(ev);
    }
    EXPECT_EQ(sizer->layouts, 0) << "laid out during the burst";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return sizer->layouts > 0; }));
    // Drains what is still queued, so that a second layout would show in the count. If one layout
    // costs 2 passes, the burst has to end at 2, not at 50.
    testsupport::PumpPending();
    EXPECT_EQ(sizer->layouts, perLayout) << "more than one layout for the burst";

    // Narrowing re-wraps the description: the row and the scroll range grow.
    const int rowHeight = card->Rows()[0]->GetSize().y;
    const int virtualHeight = page->GetVirtualSize().y;
    frame->SetSize(wxSize(360, frame->GetSize().y));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return card->Rows()[0]->GetSize().y > rowHeight; }))
        << "the description did not wrap to the narrower page";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return page->GetVirtualSize().y > virtualHeight; }));
}

// The toolkit draws a description in a font a little off the one its lines
// were measured in; at no width and scale may a line come out wider than
// the label (the toolkit would wrap it once more, into a line the label's
// height has no room for).
TEST_P(Settings, DescriptionsShowEveryLineAtEveryWidth)
{
    // Only the two parameters with scale 1.0, light and dark, run the walk; the others would
    // repeat it.
    if (GetParam().scale != 1.0)
        GTEST_SKIP() << "the test walks the scales itself";
    for (const double scale : {1.0, 1.1, 1.25}) {
        SCOPED_TRACE(scale);
        // Set before Build, so the controls are created at this scale.
        SetInterfaceFontScale(scale);
        Build();
        wxStaticText* description = nullptr;
        for (wxWindow* child : card->Rows()[0]->GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText))
                description = text; // the title comes first
        ASSERT_NE(description, nullptr);
        int wrapped = 0;
        // 31 frame widths, from 360 to 900.
        for (int width = 360; width <= 900; width += 18) {
            frame->SetSize(wxSize(width, frame->GetSize().y));
            // The label is wrapped anew in answer to the resize; measured earlier, it could still
            // have the lines of the previous width.
            ASSERT_TRUE(testsupport::Settle());
            wrapped += description->GetLabel().Contains("\n");
            const platform::TextExtent drawn =
                platform::TextExtentIn(description->GetHandle(), description->GetLabelText().utf8_string());
            const wxSize room = description->GetSize();
            EXPECT_LE(drawn.width, room.x) << "frame width " << width;
            EXPECT_LE(drawn.height, room.y) << "frame width " << width;
        }
        // Without a single wrapped label the size checks above would prove nothing about line
        // breaks.
        EXPECT_GT(wrapped, 0) << "the description never wrapped";
        // The next round builds a new frame; the pointer is cleared so that nothing reaches the
        // destroyed one.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
    // The walk ends at 1.25, so the parameter's own scale is put back.
    SetInterfaceFontScale(GetParam().scale);
}

TEST_P(Settings, FocusedControlIsScrolledIntoView)
{
    Build(300);
    // If the whole page fitted, the button would be in view without any scrolling.
    ASSERT_GT(page->GetVirtualSize().y, page->GetClientSize().y);
    bottomButton->SetFocus();
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        // The button's lower edge in the page's visible area, which shifts as the page scrolls. It
        // has to end within the last 40 pixels: in a view 250 high, 211 to 250 pass, so the page
        // scrolled just far enough.
        const int bottom = page->ScreenToClient(bottomButton->GetScreenPosition()).y + bottomButton->GetSize().y;
        return bottom <= page->GetClientSize().y && bottom > page->GetClientSize().y - 40;
    })) << "the bottom button is not just in view";
    // The way back up: the combo box sits in the first card, out of view by now, and has to come
    // to rest within 40 pixels of the top.
    combo->SetFocus();
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const int top = page->ScreenToClient(combo->GetScreenPosition()).y;
        return top >= 0 && top < 40;
    })) << "the combo box is not scrolled back into view";
}

INSTANTIATE_TEST_SUITE_P(Themes, Settings,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
