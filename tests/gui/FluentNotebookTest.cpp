// The flat notebook on the screen: three tabs in both themes and scales,
// the selected tab's surface and pill, the strip's bottom line, the
// window-list chevron only on overflow, scrolling the selection into view
// and re-measuring on a font change.

#include "KitShots.h"

#include "core/kit/TabGeometry.h"
#include "kit/FluentNotebook.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

class Notebook : public KitTest
{
protected:
    void Build(int width)
    {
        MakeFrame(wxSize(width, 220), "Notebook");
        book = new FluentNotebook(frame, wxID_ANY);
        for (const char* caption : {"History", "Snippets", "A rather long caption for the third tab"})
            book->AddPage(MakePage(), caption, false);
        book->SetSelection(0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        ShowFrame();
        strip = book->GetActiveTabCtrl();
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(0).rect.width > 0; }));
    }
    wxPanel* MakePage()
    {
        auto* p = new wxPanel(book);
        p->SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
        return p;
    }
    platform::ScreenRect StripRect() { return ScreenRectOf(strip); }
    wxRect TabOnScreen(int i)
    {
        wxRect r = strip->GetPage(size_t(i)).rect;
        r.SetPosition(strip->ClientToScreen(r.GetPosition()));
        return r;
    }
    // Waits until the strip shows the selected plate in SurfaceBackground.
    Shot PaintedStrip()
    {
        Shot shot;
        const wxRect tab = TabOnScreen(book->GetSelection());
        const wxPoint probe(tab.x + 5, tab.y + tab.height / 2);
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            shot = Capture(StripRect());
            return shot.Ok() && shot.At(probe.x, probe.y) == GetUiTheme().SurfaceBackground;
        })) << "the selected tab was never painted";
        return shot;
    }

    FluentNotebook* book = nullptr;
    wxAuiTabCtrl* strip = nullptr;
};

TEST_P(Notebook, ThreeTabsScreenshot)
{
    // Wide enough for the three tabs at every scale: no chevron.
    Build(GetParam().scale > 1.0 ? 960 : 640);
    const UiTheme& theme = GetUiTheme();
    const Shot shot = PaintedStrip();
    const platform::ScreenRect sr = StripRect();
    shot.Save(ShotName("notebook", GetParam()));

    const wxRect sel = TabOnScreen(0);
    const wxRect other = TabOnScreen(1);
    // The strip's bottom edge is a 1-pixel Border line; unselected tabs sit on the window background.
    EXPECT_EQ(shot.At(sr.x + sr.width - 5, sr.y + sr.height - 1), theme.Border);
    EXPECT_EQ(shot.At(sr.x + sr.width - 5, sr.y + sr.height - 2), theme.WindowBackground);
    EXPECT_EQ(shot.At(other.x + 5, other.y + other.height / 2), theme.WindowBackground);
    // The accent pill: 40 % of the plate, 2 pixels high, 1 pixel above the plate's bottom.
    const auto dip = [&](int v) { return strip->FromDIP(v); };
    const KitRect plate = TabPlate({sel.x, sel.y, sel.width, sel.height}, dip);
    const KitRect pill = TabPill(plate, dip);
    EXPECT_EQ(shot.Count({pill.x + 2, pill.y, pill.width - 4, pill.height}, theme.Accent), (pill.width - 4) * pill.height);
    EXPECT_EQ(shot.At(pill.x - 3, pill.y), theme.SurfaceBackground);
    // Captions fit and are painted: the selected one in Text, others in SecondaryText.
    EXPECT_GT(shot.Count({sel.x, sel.y, sel.width, sel.height}, theme.Text), 5);
    EXPECT_GT(shot.Count({other.x, other.y, other.width, other.height}, theme.SecondaryText), 5);
    // Tab widths: caption + 32, the long one capped at 240; both grow with
    // the interface scale, so the cap does not cut a caption at 150 %.
    if (GetParam().scale == 1.0) {
        EXPECT_EQ(TabOnScreen(2).width, 240);
    } else {
        EXPECT_GT(TabOnScreen(2).width, 240);
        EXPECT_LE(TabOnScreen(2).width, int(240 * GetParam().scale));
    }
    // No chevron while everything fits: the strip's right end is plain background.
    EXPECT_EQ(shot.CountOther({sr.x + sr.width - 30, sr.y, 28, sr.height - 1}, theme.WindowBackground), 0);
}

TEST_P(Notebook, HoverPaintsHoverColour)
{
    Build(640);
    const wxRect tab = TabOnScreen(1);
    wxUIActionSimulator().MouseMove(tab.GetPosition() + tab.GetSize() / 2);
    const wxPoint probe(tab.x + 6, tab.y + tab.height / 2);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return Capture({probe.x, probe.y, 1, 1}).At(probe.x, probe.y) == GetUiTheme().Hover; }));
    wxUIActionSimulator().MouseMove(frame->ClientToScreen(wxPoint(10, 150)));
}

TEST_P(Notebook, ChevronOnlyOnOverflowAndSelectionScrolledIntoView)
{
    Build(640);
    book->SetSelection(2);
    frame->SetSize(wxSize(300, 220));
    const UiTheme& theme = GetUiTheme();
    // Narrow: the chevron shows at the right end, the selected tab in view.
    const auto chevronPixels = [&] {
        const platform::ScreenRect sr = StripRect();
        const Shot s = Capture(sr);
        return s.Ok() ? s.CountOther({sr.x + sr.width - 30, sr.y + 4, 28, sr.height - 10}, theme.WindowBackground) : -1;
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetSize().x <= 300 && chevronPixels() > 10; }))
        << "no window-list chevron on overflow";
    wxClientDC dc(strip);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return strip->IsTabVisible(2, strip->GetTabOffset(), &dc, strip); }));
    // ...and shown whole, not cut by the buttons.
    const int full = static_cast<FluentTabArt*>(strip->GetArtProvider())->TabWidthFor(strip, strip->GetPage(2).caption);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(2).rect.width == full; }))
        << strip->GetPage(2).rect.width << " of " << full;
    Capture(ScreenRectOf(frame)).Save(ShotName("notebook-narrow", GetParam()));

    frame->SetSize(wxSize(900, 220));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return strip->GetSize().x > 800 && chevronPixels() == 0; }))
        << "the chevron stays after widening";
}

TEST_P(Notebook, SelectionKeepsWidthsAndFontChangeRemeasures)
{
    Build(640);
    const int w0 = strip->GetPage(0).rect.width, w1 = strip->GetPage(1).rect.width;
    book->SetSelection(1);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(1).active; }));
    PaintedStrip();
    EXPECT_EQ(strip->GetPage(0).rect.width, w0);
    EXPECT_EQ(strip->GetPage(1).rect.width, w1);

    wxFont big = book->GetFont();
    big.SetFractionalPointSize(big.GetFractionalPointSize() * 1.6);
    EXPECT_TRUE(book->SetFont(big));
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        wxAuiTabCtrl* s = book->GetActiveTabCtrl();
        return s && s->GetPageCount() == 3 && s->GetPage(0).rect.width > w0;
    })) << "tabs were not measured again";
}

INSTANTIATE_TEST_SUITE_P(Themes, Notebook,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
