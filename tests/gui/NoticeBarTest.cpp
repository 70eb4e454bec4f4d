// The notice strip in a window as narrow as the main window's default:
// every character of the message shows, a long file path included, and no
// line runs past the strip's text room.

#include "KitShots.h"

#include "kit/NoticeBar.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

using namespace kittest;

namespace {

class Notice : public KitTest
{
};

TEST_P(Notice, LongPathsAreBrokenNotCut)
{
    const wxString path = "/home/someone-with-a-long-name/.local/share/Kestrivon/kestrivon.cfg.broken-20261216-143529";
    struct
    {
        const char* name;
        wxString message;
    } cases[] = {
        {"a path among words", "The settings file was damaged and has been restored from its backup copy; the "
                               "damaged file was kept as \"" + path + "\"."},
        {"a path without a slash to break at", "Kept as \"" + wxString('x', 120) + "\"."},
        {"two paragraphs", "First line.\nThe file \"" + path + "\" was kept."},
        {"words only", "A short notice that wraps at its blanks like any other text in the strip."},
    };
    // Tall enough that a notice of a few lines takes less than half of it
    // (more scrolls inside the strip).
    MakeFrame(wxSize(448, 420), "Notice");
    auto* bar = new NoticeBar(frame);
    bar->SetFont(GetInterfaceFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(bar, 0, wxEXPAND);
    sizer->AddStretchSpacer();
    frame->SetSizer(sizer);
    ShowFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->ShowMessage(c.message, wxICON_WARNING);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return bar->IsShownOnScreen() && !bar->Lines().empty(); }));
        ASSERT_TRUE(testsupport::WaitPainted(bar));
        // The text starts after the margin, the icon and a margin, and
        // keeps a margin to the right edge.
        const int room = bar->GetClientSize().x - bar->FromDIP(3 * 8 + 16);
        wxClientDC dc(bar);
        dc.SetFont(bar->GetFont());
        wxString shown;
        for (const wxString& line : bar->Lines()) {
            EXPECT_LE(dc.GetTextExtent(line).x, room) << "cut: " << line;
            shown += line;
        }
        wxString all = c.message;
        all.Replace(" ", "");
        all.Replace("\n", "");
        shown.Replace(" ", "");
        EXPECT_EQ(shown, all);
        EXPECT_LE(bar->TextBottom(), bar->GetClientSize().y);
        if (&c == &cases[0]) {
            const Shot shot = Capture(ScreenRectOf(frame));
            if (shot.Ok())
                shot.Save(ShotName("notice-long-path", GetParam()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, Notice,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.5}), ParamName);

} // namespace
