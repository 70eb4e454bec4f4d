// Menu pictures in the SVG and the legacy toolbar styles, the Help menu's
// pictures, and the PNG pictures rendered for resource.bin.

#include "KitShots.h"

#include "core/program/ShellPaths.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <vector>

namespace {

// Reads the pictures the build rendered, as resource.bin will hold them.
class RenderedPictures : public ::testing::Test
{
protected:
    // The image handler list is shared by the whole process, so the PNG handler is added only when
    // no earlier test has done so. The reader installed here captures this fixture, so it must not
    // outlive it; TearDown takes it out again.
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        // Each path is recorded before the file is looked for, so `asked` also holds requests that
        // found no picture. The tests use that to tell a picture that was never asked for from one
        // that was asked for and missing.
        ToolbarIcons::SetPictureReader([this](const wxString& path) {
            asked.push_back(path);
            const wxString file = wxString(KESTRIVON_ICON_PNG_DIR) + "/" + path;
            // An absent file gives an empty bundle, whose IsOk() is false, without wxImage trying
            // to load it and logging an error.
            if (!wxFileExists(file))
                return wxBitmapBundle();
            wxImage img(file, wxBITMAP_TYPE_PNG);
            return img.IsOk() ? wxBitmapBundle(wxBitmap(img)) : wxBitmapBundle();
        });
    }
    void TearDown() override { ToolbarIcons::SetPictureReader(nullptr); }
    std::vector<wxString> asked;
};

} // namespace

// The toolbar pictures are coloured and read on the light and the dark
// panel alike (the old ones were #1B1B1B glyphs, lost on the dark panel);
// the clip-type pictures are their sets' glyphs in the light role colours.
TEST_F(RenderedPictures, PngsAreColouredAndReadOnEitherTheme)
{
    // Index 0 is the light panel and index 1 the dark one, the same order as in `standsOff` below.
    const ThemeColour panels[] = {UiTheme(false).SurfaceBackground, UiTheme(true).SurfaceBackground};
    for (const ToolbarIcons::Row& row : ToolbarIcons::Table()) {
        if (!row.legacyPng)
            continue;
        // The path comes from the row's name; `legacyPng` only decides whether the row is checked
        // at all.
        const wxString path = wxString("icons/") + row.name + ".png";
        SCOPED_TRACE(path.ToStdString());
        wxImage img(wxString(KESTRIVON_ICON_PNG_DIR) + "/" + path, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(img.IsOk());
        EXPECT_EQ(img.GetSize(), wxSize(32, 32));
        // This has to stop the test, since the GetAlpha calls below need an alpha channel.
        ASSERT_TRUE(img.HasAlpha());
        EXPECT_EQ(img.GetAlpha(0, 0), 0);
        int solid = 0, standsOff[2] = {0, 0};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Only fully opaque pixels are judged: the colour of a partly transparent one on
                // screen depends on what lies behind it.
                if (img.GetAlpha(x, y) != 255)
                    continue;
                ++solid;
                const ThemeColour c(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
                // Each comparison adds 0 or 1, and one pixel can count for both panels.
                for (int p = 0; p < 2; ++p)
                    standsOff[p] += ContrastRatio(c, panels[p]) >= 2.0;
            }
        // More than 32 of the 1024 pixels must be opaque. Without this an empty picture would pass
        // the two checks below, as 0 * 5 >= 0 holds.
        EXPECT_GT(solid, 32);
        // At least a fifth of the opaque pixels must reach 2:1 against the panel, written as a
        // product to avoid integer division: with 200 opaque pixels, 40 are enough (40 * 5 = 200)
        // and 39 are not (195).
        EXPECT_GE(standsOff[0] * 5, solid) << "on the light panel: " << standsOff[0] << " of " << solid;
        EXPECT_GE(standsOff[1] * 5, solid) << "on the dark panel: " << standsOff[1] << " of " << solid;
    }
    for (const char* path : {"icons/delete.png", "icons/help.png", "icons/folder.png", "icons/new.png"}) {
        wxImage img(wxString(KESTRIVON_ICON_PNG_DIR) + "/" + path, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(img.IsOk()) << path;
        EXPECT_GE(testsupport::HueCount(img), 1) << path << " is not coloured";
    }

    struct Case { const char* path; ThemeColour colour; };
    const Case cases[] = {
        {"icons/cliptype/bitmap.png", UiTheme(false).ClipImage},
        {"icons/cliptype/text.png", UiTheme(false).SecondaryText},
    };
    for (const Case& c : cases) {
        wxImage img(wxString(KESTRIVON_ICON_PNG_DIR) + "/" + c.path, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(img.IsOk()) << c.path;
        EXPECT_EQ(img.GetSize(), wxSize(16, 16)) << c.path;
        ASSERT_TRUE(img.HasAlpha()) << c.path;
        int solid = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (img.GetAlpha(x, y) == 255) {
                    // The colour must match exactly, which works because only opaque pixels get
                    // here. The count guards against a picture with none, for which the comparison
                    // would never run.
                    ++solid;
                    EXPECT_EQ(ThemeColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), c.colour)
                        << c.path;
                }
        EXPECT_GT(solid, 8) << c.path;
    }
}

// The calls build on one another: `asked` grows through the test, so its emptiness, its single
// entry and its last entry hold only in this order.
TEST_F(RenderedPictures, MenuBitmapsByStyle)
{
    // "share" has no legacy picture; "help" has one; with noLegacy a legacy
    // style gives nothing; the SVG styles give the 16-pixel icon.
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("share", 1, false).IsOk());
    // Nothing reached the reader, so "share" was turned down from its row and not because a file
    // was missing.
    EXPECT_TRUE(asked.empty());
    const wxBitmapBundle help = ToolbarIcons::GetMenuBitmap("help", 2, false);
    ASSERT_TRUE(help.IsOk());
    EXPECT_EQ(asked, std::vector<wxString>{"icons/help.png"});
    EXPECT_EQ(help.GetDefaultSize(), wxSize(32, 32));
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("help", 1, true).IsOk());
    // The row's name and its picture's path differ here: "snippet_rtf" is read from the cliptype
    // folder as rtf.png.
    EXPECT_TRUE(ToolbarIcons::GetMenuBitmap("snippet_rtf", 1, false).IsOk());
    EXPECT_EQ(asked.back(), "icons/cliptype/rtf.png");
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("no_such_name", 1, false).IsOk());
    EXPECT_EQ(asked.back(), "icons/no_such_name.png") << "a name without a row is tried as a picture";

    // The cache is emptied first so that the count at the end covers just the two requests that
    // follow.
    FluentIcons::ClearCache();
    ASSERT_TRUE(ToolbarIcons::GetMenuBitmap("help", 6, true).IsOk());
    // This asks for the same glyph, colour and size that the menu call should have used. If any of
    // them differed, a second entry would appear and the count would be 2.
    FluentIcons::Get(68, ToWx(GetUiTheme().Text), wxSize(16, 16)); // question circle, 16 px: same entry
    EXPECT_EQ(FluentIcons::CacheSize(), 1u);
}

TEST_F(RenderedPictures, HelpMenuAndIconItems)
{
    wxMenu help;
    help.Append(wxID_HELP, "&Help");
    help.Append(wxID_ABOUT, "&About");
    help.Append(4242, "Other");
    // The submenu is made with new because the menu it is appended to takes ownership and deletes
    // it; `help` itself lives on the stack.
    auto* more = new wxMenu;
    more->Append(10119, "&Share");
    help.AppendSubMenu(more, "&More");
    SetHelpMenuIcons(&help, 5);
    EXPECT_TRUE(help.FindItem(wxID_HELP)->GetBitmapBundle().IsOk());
    EXPECT_TRUE(help.FindItem(wxID_ABOUT)->GetBitmapBundle().IsOk());
    EXPECT_FALSE(help.FindItem(4242)->GetBitmapBundle().IsOk());
    EXPECT_TRUE(more->FindItem(10119)->GetBitmapBundle().IsOk()) << "submenus get theirs too";

    // A row matching by submenu gives the item that opens it a picture.
    wxMenu top;
    auto* sub = new wxMenu;
    sub->Append(777, "Inner");
    wxMenuItem* opener = top.AppendSubMenu(sub, "Opens");
    // The id 777 belongs to an item inside `sub`, yet the picture goes to the item of `top` that
    // opens `sub`, because the row is marked as a submenu row.
    SetMenuIconsById(&top, 5, {{777, "database", true, false}});
    EXPECT_TRUE(opener->GetBitmapBundle().IsOk());
    EXPECT_FALSE(sub->FindItem(777)->GetBitmapBundle().IsOk()) << "a submenu row names the opener only";

    wxMenu menu;
    wxMenuItem* item = AppendIconItem(&menu, 11001, "&Delete", "delete", 6);
    EXPECT_EQ(item->GetHelp(), "");
    EXPECT_TRUE(item->GetBitmapBundle().IsOk());
    // A name without a picture in this style still gets its item appended, just without a bitmap.
    EXPECT_FALSE(AppendIconItem(&menu, 11002, "&Share", "share", 1)->GetBitmapBundle().IsOk());
    wxMenuItem* opensSub = AppendIconSubMenu(&menu, new wxMenu, "&Options", "options", 2);
    EXPECT_TRUE(opensSub->IsSubMenu());
    EXPECT_TRUE(opensSub->GetBitmapBundle().IsOk());
    EXPECT_EQ(asked.back(), "icons/options.png");
}

// The clip-type pictures are drawn in the light theme's role colours; in
// the dark theme they take the dark theme's. The coloured toolbar pictures
// come as they are in either theme.
TEST_F(RenderedPictures, LegacyPicturesInTheThemes)
{
    // The current theme is global, so the destructor puts the light one back even when an ASSERT
    // leaves the test early.
    struct Restore { ~Restore() { SetCurrentUiTheme(UiTheme(false)); } } restore;
    // Collects the opaque pixels row by row, so two results are equal only if colours and order
    // agree. The alpha check is an EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    const auto pixels = [](const wxBitmapBundle& picture) {
        const wxImage img = picture.GetBitmap(picture.GetDefaultSize()).ConvertToImage();
        EXPECT_TRUE(img.HasAlpha());
        std::vector<ThemeColour> out;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetAlpha(x, y) == 255)
                    out.emplace_back(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
        return out;
    };
    for (bool dark : {false, true}) {
        SetCurrentUiTheme(UiTheme(dark));
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::vector<ThemeColour> text = pixels(ToolbarIcons::GetMenuBitmap("snippet_text", 2, false));
        ASSERT_GT(text.size(), 8u);
        for (const ThemeColour& c : text)
            ASSERT_EQ(c, GetUiTheme().SecondaryText);

        for (const char* name : {"delete", "help", "power-off_red"}) {
            SCOPED_TRACE(name);
            const std::vector<ThemeColour> drawn = pixels(ToolbarIcons::GetMenuBitmap(name, 2, false));
            wxImage file(wxString(KESTRIVON_ICON_PNG_DIR) + "/icons/" + name + ".png", wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(file.IsOk());
            // The file goes through the same bitmap conversion as the drawn picture, so a
            // difference can only come from GetMenuBitmap. Comparing in both passes shows that the
            // dark theme leaves these pictures alone.
            EXPECT_EQ(drawn, pixels(wxBitmapBundle(wxBitmap(file))));
        }
    }
}

// Without a registered reader the pictures come from resource.bin beside
// the program (the running program registers none), at the style's size.
TEST(LegacyPictures, ReadFromTheResourceArchive)
{
    // File system handlers are global too; the made-up zip path only probes whether one for
    // archives is already registered.
    if (!wxFileSystem::HasHandlerForPath("file:///x.zip#zip:a"))
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    ToolbarIcons::SetPictureReader(nullptr);
    const wxString saved = g_resourceArchiveUrl;
    g_resourceArchiveUrl = wxFileSystem::FileNameToURL(
        wxFileName(wxFileName(KESTRIVON_BINARY).GetPath() + "/resource.bin"));
    const wxBitmapBundle small = ToolbarIcons::GetMenuBitmap("help", 1, false);
    const wxBitmapBundle large = ToolbarIcons::GetMenuBitmap("help", 2, false);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // changed URL to later tests.
    g_resourceArchiveUrl = saved;
    ASSERT_TRUE(small.IsOk());
    ASSERT_TRUE(large.IsOk());
    EXPECT_EQ(small.GetDefaultSize(), wxSize(16, 16)) << "the small style";
    EXPECT_EQ(large.GetDefaultSize(), wxSize(32, 32));
}

TEST(StyleToolBar, ThemeColours)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Toolbar");
    wxToolBar* bar = frame->CreateToolBar();
    StyleToolBar(bar, 24);
    EXPECT_EQ(FromWx(bar->GetBackgroundColour()), GetUiTheme().SurfaceBackground);
    EXPECT_EQ(FromWx(bar->GetForegroundColour()), GetUiTheme().Text);
    // A top-level window is removed with Destroy and not delete; the toolbar is its child and goes
    // with it.
    frame->Destroy();
}

namespace {

class LegacyToolbarShot : public kittest::KitTest
{
};

// The legacy pictures on a toolbar in the theme's surface colour, as the
// history and snippet tabs build it: the pictures stand out in both themes.
TEST_P(LegacyToolbarShot, PicturesStandOut)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    ToolbarIcons::SetPictureReader([](const wxString& path) {
        wxImage img(wxString(KESTRIVON_ICON_PNG_DIR) + "/" + path, wxBITMAP_TYPE_PNG);
        return img.IsOk() ? wxBitmapBundle(wxBitmap(img)) : wxBitmapBundle();
    });
    // Undoes the reader and the theme on every way out of the test. The light theme is set before
    // ApplyThemeToToolkit so that the toolkit is given that one.
    struct Reset
    {
        ~Reset()
        {
            ToolbarIcons::SetPictureReader(nullptr);
            SetCurrentUiTheme(UiTheme(false));
            ApplyThemeToToolkit();
        }
    } reset;
    ApplyThemeToToolkit();
    MakeFrame(wxSize(320, 120), "Legacy toolbar");
    auto* bar = new wxToolBar(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    StyleToolBar(bar, 32);
    int id = 100;
    for (const char* name : {"paste_clipboard", "copy_clipboard", "up", "down", "delete"})
        bar->AddTool(id++, wxString(), ToolbarIcons::GetMenuBitmap(name, 2, false));
    // Tools added with AddTool are laid out only by Realize, so it comes after the last one.
    bar->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // wxEXPAND stretches the bar over the frame's width. The five 32-pixel pictures take 160
    // pixels plus spacing, which leaves the right end free for the background check below.
    sizer->Add(bar, 0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    ShowFrame();
    // Pixels of the pictures far enough from the toolbar's colour to read
    // (3:1, as asked of the parts of a picture that carry its shape).
    const ThemeColour surface = GetUiTheme().SurfaceBackground;
    // Counts over the captured rectangle in screen coordinates, which is what `At` is given here,
    // hence the loops starting at r.x and r.y.
    const auto ink = [&](const kittest::Shot& shot) {
        int n = 0;
        const platform::ScreenRect r = shot.rect;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += ContrastRatio(shot.At(x, y), surface) >= 3.0 ? 1 : 0;
        return n;
    };
    kittest::Shot shot;
    // Captures again until the bar is painted; `shot` keeps the last try for the checks and the
    // message. Ok() is tested before any pixel is read. The limit is 300 pixels in total, an
    // average of 60 for each of the five pictures, not a minimum for each one.
    const bool painted = testsupport::PumpUntil([&] {
        shot = kittest::Capture(kittest::ScreenRectOf(bar));
        // The toolbar's free end is its background.
        return shot.Ok() && shot.At(shot.rect.x + shot.rect.width - 4, shot.rect.y + shot.rect.height / 2) == surface &&
               ink(shot) > 5 * 60;
    });
    ASSERT_TRUE(shot.Ok());
    // Saved before the result is judged, so a failing run leaves its picture as well.
    shot.Save(kittest::ShotName("toolbar-legacy", GetParam()));
    EXPECT_TRUE(painted) << "the pictures do not stand out from the toolbar: " << ink(shot) << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Themes, LegacyToolbarShot,
                         ::testing::Values(kittest::ThemeScale{false, 1.0}, kittest::ThemeScale{true, 1.0}),
                         kittest::ParamName);

} // namespace
