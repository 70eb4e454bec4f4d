// The clip preview popup on the screen: text and image previews in both
// themes, the checkerboard under transparent pictures, the focus staying
// with the main window, and huge clips shown without stalling.

#include "KitShots.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "kit/PreviewTip.h"
#include "platform/WindowControl.h"
#include "support/PngData.h"

#include <wx/config.h>

#include <chrono>

namespace {

using kittest::Capture;
using kittest::ScreenRectOf;

// Puts the preview popup on a real screen and compares captured pixels with the theme's colours
// and with the layout the popup reports. The fixture opens a main window. Each test creates the
// popup, calls SetData and then Place, and reads the layout only after both. Where pixels are
// checked, it first waits until the popup has painted. A second suite feeds the same fixture
// oversized texts and pictures in one theme, and a last test needs no window: it compares
// ShrinkPreviewPicture with the toolkit's own scaling.
class PreviewTipShots : public kittest::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // With creation on demand off and no config set, wxConfigBase::Get() returns null, so a
        // test cannot pick up or write the user's own settings.
        wxConfigBase::DontCreateOnDemand();
        m_oldConfig = wxConfigBase::Set(nullptr);
    }
    void TearDown() override
    {
        // Still null when a test stopped before it made the popup.
        if (tip)
            tip->Destroy();
        wxConfigBase::Set(m_oldConfig);
        KitTest::TearDown();
    }
    // The main window stand-in, in front, and the anchor beside it.
    PreviewAnchor ShowMainWindow()
    {
        MakeFrame(wxSize(360, 420), "Main");
        ShowFrame();
        const wxRect r = frame->GetScreenRect();
        // The client area's origin is relative to the window, so the frame's screen position is
        // added to get screen coordinates.
        const wxPoint client = frame->GetClientAreaOrigin() + frame->GetScreenPosition();
        return {r.x - 2, {client.x, client.y + 40, 300, 360}, true};
    }
    // The first column right of the frame is x + width; one more leaves a gap of a pixel. A frame
    // at x 100 and 360 wide covers columns 100 to 459, so the popup goes to 461.
    wxPoint BesidePoint() const
    {
        const wxRect r = frame->GetScreenRect();
        return {r.x + r.width + 1, r.y};
    }
    // A window can count as shown before its content is painted, so this polls one pixel until it
    // has the body's background. Call it after Place. On a timeout the ASSERT leaves only this
    // helper: the failure is recorded and the test goes on.
    void WaitShown()
    {
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            if (!tip->IsShownOnScreen())
                return false;
            // Three pixels in from the right edge and halfway down: past the border, beside the
            // content, and between the header and footer bands, which have another colour. In a
            // popup 400 wide this is column 397.
            const wxPoint p = tip->GetScreenPosition() + wxPoint(tip->GetSize().x - 3, tip->GetSize().y / 2);
            return Capture({p.x, p.y, 1, 1}).At(p.x, p.y) == GetUiTheme().SurfaceBackground;
        })) << "the preview never showed";
    }
    // Asks both the window system and the toolkit. Both window ids are taken to their top-level
    // window first, so a foreground id of a nested window still counts as the main window. No
    // toolkit focus at all passes as well, since only focus on the popup is refused.
    bool MainWindowKeepsFocus()
    {
        const auto own = platform::WindowIdOfNativeHandle(frame->GetHandle());
        return platform::TopLevelWindow(platform::ForegroundWindow()) == platform::TopLevelWindow(own) &&
               wxWindow::FindFocus() != tip;
    }

    PreviewTip* tip = nullptr;

private:
    wxConfigBase* m_oldConfig = nullptr;
};

// One description with a case for each rule of the text layout: a CR LF and a bare LF as line
// ends, a leading tab, a backslash right before a line feed, a line too long for the width, and
// eight source lines, more than the preview shows.
ClipPreviewData TextData()
{
    ClipPreviewData d;
    d.appName = "Text Editor";
    d.appTitle = "notes.txt";
    d.url = "https://example.org/notes";
    d.labels = "Work, R&D";
    d.created = "2026-12-01 09:30:00";
    d.description = "First line of the clip\r\n\tindented after a tab\nC:\\folder\\\nA rather long line that "
                    "wraps onto the next one because the fixed width is four hundred pixels\n5\n6\n7\n8";
    return d;
}

TEST_P(PreviewTipShots, TextPreviewBesideTheMainWindow)
{
    const PreviewAnchor anchor = ShowMainWindow();
    tip = new PreviewTip(frame);
    tip->SetData(TextData());
    const wxPoint at = BesidePoint();
    tip->Place(at, anchor);
    WaitShown();
    const UiTheme& theme = GetUiTheme();
    const PreviewLayout& l = tip->Layout();
    EXPECT_EQ(tip->GetClientSize(), wxSize(l.width, l.height));
    EXPECT_EQ(l.width, 400);
    EXPECT_EQ(l.shownHeader, "Text Editor: notes.txt");
    // Eight source lines, and more after wrapping, are cut to six; the last one kept carries the
    // dots.
    ASSERT_EQ(l.measure.lines.size(), 6u);
    // The tab has become four spaces, and no CR is left over from the line end before it.
    EXPECT_EQ(l.measure.lines[1], "    indented after a tab");
    EXPECT_EQ(l.measure.lines[2], "C:\\folder\\") << "a backslash before a line feed splits";
    EXPECT_TRUE(l.measure.lines.back().EndsWith("..."));
    EXPECT_EQ(tip->GetScreenPosition(), at);
    EXPECT_TRUE(MainWindowKeepsFocus()) << "showing the preview took the focus";

    const auto shot = Capture(ScreenRectOf(tip));
    const wxPoint o = tip->GetScreenPosition();
    // Three pixels in from the corner is inside the border but left of the text, which starts ten
    // pixels in.
    EXPECT_EQ(shot.At(o.x + 3, o.y + 3), theme.SecondarySurfaceBackground) << "header band";
    EXPECT_EQ(shot.At(o.x, o.y + 20), theme.Border) << "border";
    EXPECT_EQ(shot.At(o.x + l.width - 4, o.y + l.height - 4), theme.SecondarySurfaceBackground) << "footer band";
    // Counts the pixels that differ from the background in a strip one line high. That proves
    // glyphs were drawn without depending on the font or its smoothing.
    EXPECT_GT(shot.CountOther({o.x + 10, o.y + l.textTop, 300, l.measure.bodyLineHeight},
                              theme.SurfaceBackground), 20) << "body text";
    shot.Save(kittest::ShotName("preview-text", GetParam()));
}

TEST_P(PreviewTipShots, TransparentImageOverACheckerboard)
{
    const PreviewAnchor anchor = ShowMainWindow();
    // Left half opaque red, right half transparent.
    wxImage image(240, 120);
    // SetAlpha on single pixels needs an alpha channel, which a new wxImage does not have.
    image.InitAlpha();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x) {
            image.SetRGB(x, y, 220, 40, 40);
            image.SetAlpha(x, y, x < 120 ? 255 : 0);
        }
    ClipPreviewData d;
    d.appName = "Paint";
    d.created = "2026-12-01 09:30:00";
    d.hasImage = true;
    tip = new PreviewTip(frame);
    tip->SetData(d, image, false);
    tip->Place(BesidePoint(), anchor);
    WaitShown();
    ASSERT_TRUE(tip->HasTransparency());
    EXPECT_EQ(tip->DisplaySize(), wxSize(240, 120));
    EXPECT_TRUE(tip->Layout().measure.lines.empty()) << "an image shows without its description";
    EXPECT_TRUE(MainWindowKeepsFocus());

    const UiTheme& theme = GetUiTheme();
    const PreviewLayout& l = tip->Layout();
    const wxPoint o = tip->GetScreenPosition();
    // The picture is centred between side margins of 10 pixels. In a layout 400 wide, (400 - 20 -
    // 240) / 2 = 70, so it starts 80 pixels from the popup's left edge.
    const int ix = o.x + 10 + (l.width - 20 - 240) / 2, iy = o.y + l.contentTop;
    const auto shot = Capture(ScreenRectOf(tip));
    EXPECT_EQ(shot.At(ix + 60, iy + 60), ThemeColour(220, 40, 40)) << "the opaque half";
    // Cell (0, 15) of the transparent half: r + c odd.
    const ThemeColour odd = theme.dark ? theme.CheckerLight : theme.CheckerDark;
    // The dark theme swaps the two colours, so which one a cell gets depends on the theme as well
    // as on its row and column.
    const ThemeColour even = theme.dark ? theme.CheckerDark : theme.CheckerLight;
    // Cells are 8 pixels square. 15 * 8 + 3 = 123 lies in column 15 and 16 * 8 + 3 = 131 in column
    // 16, both in row 0 and both past x = 120, where the picture is transparent.
    EXPECT_EQ(shot.At(ix + 15 * 8 + 3, iy + 3), odd);
    EXPECT_EQ(shot.At(ix + 16 * 8 + 3, iy + 3), even);
    shot.Save(kittest::ShotName("preview-image", GetParam()));

    // An opaque picture has no checkerboard.
    image.ClearAlpha();
    // The same popup is used again, so this also proves that the transparency found for the last
    // picture is not carried over.
    tip->SetData(d, image, false);
    tip->Place(BesidePoint(), anchor);
    EXPECT_FALSE(tip->HasTransparency());
}

// A picture after a text preview that was hidden: the popup takes the
// picture's size on the screen, so the picture is whole and its date footer
// shows (it kept the text's window size before).
TEST_P(PreviewTipShots, PictureAfterAHiddenTextTakesItsOwnSize)
{
    const PreviewAnchor anchor = ShowMainWindow();
    tip = new PreviewTip(frame);
    tip->SetData(TextData());
    tip->Place(BesidePoint(), anchor);
    WaitShown();
    tip->Hide();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !tip->IsShownOnScreen(); }));

    // Wider than the 400 pixels of the text preview, so a window left at the old size could not
    // hold it.
    wxImage image(520, 300);
    image.SetRGB(wxRect(0, 0, 520, 300), 40, 120, 200);
    ClipPreviewData d;
    d.appName = "Paint";
    d.created = "2026-12-01 09:30:00";
    d.hasImage = true;
    tip->SetData(d, image, false);
    tip->Place(BesidePoint(), anchor);
    const PreviewLayout& l = tip->Layout();
    // Asks the window system for the size, since the toolkit's own value may already be the new
    // one while the window on the screen is not. A window that cannot be read gives an empty size,
    // which never equals the layout, so the wait goes on.
    const auto onScreen = [&] {
        const auto r = platform::WindowRect(platform::WindowIdOfNativeHandle(tip->GetHandle()));
        return r ? wxSize(r->width, r->height) : wxSize();
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tip->IsShownOnScreen() && onScreen() == wxSize(l.width, l.height); }))
        << "laid out " << l.width << "x" << l.height << ", on the screen " << onScreen().x << "x" << onScreen().y;
    // The right size does not mean the new content is painted yet.
    WaitShown();

    const UiTheme& theme = GetUiTheme();
    const wxPoint o = tip->GetScreenPosition();
    const auto shot = Capture(ScreenRectOf(tip));
    // Row 290 of the picture's 300, so a picture cut off at the bottom fails here.
    EXPECT_EQ(shot.At(o.x + l.width / 2, o.y + l.contentTop + 290), ThemeColour(40, 120, 200)) << "the picture's foot";
    EXPECT_EQ(shot.At(o.x + 3, o.y + l.height - 4), theme.SecondarySurfaceBackground) << "footer band";
    EXPECT_GT(shot.CountOther({o.x + 10, o.y + l.footerTop, l.width - 20, l.measure.footerLineHeight},
                              theme.SecondarySurfaceBackground), 10) << "the date";
    shot.Save(kittest::ShotName("preview-picture-after-text", GetParam()));
}

// Both sets use scale 1.0, which the fixed pixel offsets in the tests rely on, such as the margin
// of 10 and the cells of 8.
INSTANTIATE_TEST_SUITE_P(Theme, PreviewTipShots, ::testing::Values(kittest::ThemeScale{false, 1.0},
                                                                   kittest::ThemeScale{true, 1.0}),
                         kittest::ParamName);

// A suite of its own, so that it can be instantiated with other parameters: the fixture's other
// tests run in both themes, these slow ones in one.
class PreviewTipLimits : public PreviewTipShots
{
};

// What keeps huge clips from stalling the GUI thread: texts are cut before
// they are measured, pictures with a side over 8000 pixels are not decoded.
// (The time it takes: bench/hostile_input_bench.cpp.)
TEST_P(PreviewTipLimits, HugeClipsAreCutOrLeftOut)
{
    const PreviewAnchor anchor = ShowMainWindow();
    tip = new PreviewTip(frame);
    tip->SetData(TextData());
    tip->Place(BesidePoint(), anchor); // fonts and window made once
    WaitShown();

    ClipPreviewData text = TextData();
    // 52,428,800 letters with no space or line break, so there is no word boundary to wrap at
    // either.
    text.description = wxString(wxUniChar('w'), 50u * 1024 * 1024);
    tip->SetData(text);
    tip->Place(BesidePoint(), anchor);
    EXPECT_EQ(tip->Layout().measure.lines.size(), 6u);
    EXPECT_TRUE(tip->Layout().measure.lines.back().EndsWith("..."));

    // Only one side is over the limit each time, and the picture has just 40,000 pixels, so it
    // must be the side and not the area that rules it out.
    for (const auto& [w, h] : {std::pair{20000u, 2u}, std::pair{2u, 20000u}}) {
        auto clip = std::make_shared<MCContentData>();
        const auto png = testsupport::EncodePng(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200));
        ASSERT_FALSE(png.empty());
        // The clip carries real PNG bytes and SetData gets no wxImage here, so the popup has to
        // judge the picture from the clip itself.
        clip->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
        ClipPreviewData d = TextData();
        d.hasImage = true;
        d.image = clip;
        tip->SetData(d);
        tip->Place(BesidePoint(), anchor);
        EXPECT_EQ(tip->DisplaySize(), wxSize()) << "a side above 8000 pixels is not shown";
        EXPECT_FALSE(tip->Layout().measure.lines.empty()) << "the texts show instead";
    }

    // The largest picture shown, 8000 x 8000, scaled once.
    wxImage big(8000, 8000);
    ClipPreviewData d;
    d.hasImage = true;
    tip->SetData(d, big, false);
    tip->Place(BesidePoint(), anchor);
    // As large as the work area's height leaves room for.
    EXPECT_EQ(tip->DisplaySize().x, tip->DisplaySize().y);
    // The exact size depends on the screen the test runs on, so only a square shape and a lower
    // bound are checked.
    EXPECT_GT(tip->DisplaySize().x, 500);
}

INSTANTIATE_TEST_SUITE_P(Light, PreviewTipLimits, ::testing::Values(kittest::ThemeScale{false, 1.0}),
                         kittest::ParamName);

// The last fit to the room there is, of a picture near its size: the
// same picture as the averaging filter gives, edges and alpha included.
TEST(PreviewPictureShrink, NearTheSizeMatchesTheAveragingFilter)
{
    wxImage image(800, 600);
    image.SetAlpha();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // Red rises from 0 to 255 across and green from 0 to 255 down, so a picture shifted or
            // stretched by the shrinking shows up as a difference in these channels.
            image.SetRGB(x, y, static_cast<unsigned char>(x * 255 / 799), static_cast<unsigned char>(y * 255 / 599),
                         static_cast<unsigned char>((x + y) % 256 < 128 ? 40 : 200));
            image.SetAlpha(x, y, static_cast<unsigned char>(x < 400 ? 255 : 90));
        }
    const struct
    {
        int w, h;
    } sizes[] = {{728, 546}, {401, 301}, {800, 600}, {799, 1}};
    // A moderate shrink to 91 percent, one to just over half, no change of size at all, and one
    // side nearly kept while the other falls to a single row.
    for (const auto& size : sizes) {
        const wxImage fast = ShrinkPreviewPicture(image, size.w, size.h);
        const wxImage ref = image.Scale(size.w, size.h, wxIMAGE_QUALITY_HIGH);
        ASSERT_EQ(fast.GetSize(), wxSize(size.w, size.h));
        ASSERT_TRUE(fast.HasAlpha());
        int worst = 0;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                // Smooth parts only: the stripes' edges differ by filter.
                const int sx = x * 800 / size.w, sy = y * 600 / size.h;
                // The position is mapped back to the source first. At width 728, x = 364 gives
                // 400, where alpha jumps from 255 to 90, so that pixel is skipped.
                if (std::abs(((sx + sy) % 256) - 128) < 4 || std::abs(((sx + sy) % 256)) < 4 || std::abs(sx - 400) < 4)
                    continue;
                // Keeps the largest difference in red, green and alpha over the whole picture; the
                // striped blue channel is not compared.
                worst = std::max({worst, std::abs(fast.GetRed(x, y) - ref.GetRed(x, y)),
                                  std::abs(fast.GetGreen(x, y) - ref.GetGreen(x, y)),
                                  std::abs(fast.GetAlpha(x, y) - ref.GetAlpha(x, y))});
            }
        EXPECT_LE(worst, 3) << size.w << "x" << size.h;
        // The corners stay the picture's own.
        EXPECT_NEAR(fast.GetRed(0, 0), 0, 2);
        // The gradient's end must survive, so the last column may not be blended with anything
        // beyond the edge. Alpha is 90 all around there, and an average of equal values must stay
        // exact.
        EXPECT_NEAR(fast.GetRed(size.w - 1, 0), 255, 2);
        EXPECT_EQ(fast.GetAlpha(size.w - 1, 0), 90);
    }
}

} // namespace
