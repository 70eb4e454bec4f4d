// Menu pictures in the SVG and the legacy toolbar styles, the Help menu's
// pictures, and the PNG pictures rendered for resource.bin.

#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/MenuIcons.h"
#include "kit/UiThemeSetup.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <vector>

namespace {

// Reads the pictures the build rendered, as resource.bin will hold them.
class RenderedPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        ToolbarIcons::SetPictureReader([this](const wxString& path) {
            asked.push_back(path);
            const wxString file = wxString(KESTRIVON_ICON_PNG_DIR) + "/" + path;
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

TEST_F(RenderedPictures, PngsAreTheSetsIconsInTheirColours)
{
    struct Case { const char* path; int size; ThemeColour colour; };
    const Case cases[] = {
        {"icons/help.png", 32, UiTheme(false).Text},
        {"icons/delete.png", 32, UiTheme(false).Text},
        {"icons/power-off_red.png", 32, ThemeColour(0xC4, 0x2B, 0x1C)},
        {"icons/starred.png", 32, UiTheme(false).ClipStar},
        {"icons/cliptype/bitmap.png", 16, UiTheme(false).ClipImage},
        {"icons/cliptype/text.png", 16, UiTheme(false).SecondaryText},
    };
    for (const Case& c : cases) {
        wxImage img(wxString(KESTRIVON_ICON_PNG_DIR) + "/" + c.path, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(img.IsOk()) << c.path;
        EXPECT_EQ(img.GetSize(), wxSize(c.size, c.size)) << c.path;
        ASSERT_TRUE(img.HasAlpha()) << c.path;
        EXPECT_EQ(img.GetAlpha(0, 0), 0) << c.path;
        int solid = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                if (img.GetAlpha(x, y) == 255) {
                    ++solid;
                    EXPECT_EQ(ThemeColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), c.colour)
                        << c.path;
                }
        EXPECT_GT(solid, c.size / 2) << c.path;
    }
}

TEST_F(RenderedPictures, MenuBitmapsByStyle)
{
    // "share" has no legacy picture; "help" has one; with noLegacy a legacy
    // style gives nothing; the SVG styles give the 16-pixel icon.
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("share", 1, false).IsOk());
    EXPECT_TRUE(asked.empty());
    const wxBitmapBundle help = ToolbarIcons::GetMenuBitmap("help", 2, false);
    ASSERT_TRUE(help.IsOk());
    EXPECT_EQ(asked, std::vector<wxString>{"icons/help.png"});
    EXPECT_EQ(help.GetDefaultSize(), wxSize(32, 32));
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("help", 1, true).IsOk());
    EXPECT_TRUE(ToolbarIcons::GetMenuBitmap("snippet_rtf", 1, false).IsOk());
    EXPECT_EQ(asked.back(), "icons/cliptype/rtf.png");
    EXPECT_FALSE(ToolbarIcons::GetMenuBitmap("no_such_name", 1, false).IsOk());
    EXPECT_EQ(asked.back(), "icons/no_such_name.png") << "a name without a row is tried as a picture";

    FluentIcons::ClearCache();
    ASSERT_TRUE(ToolbarIcons::GetMenuBitmap("help", 6, true).IsOk());
    FluentIcons::Get(68, ToWx(GetUiTheme().Text), wxSize(16, 16)); // question circle, 16 px: same entry
    EXPECT_EQ(FluentIcons::CacheSize(), 1u);
}

TEST_F(RenderedPictures, HelpMenuAndIconItems)
{
    wxMenu help;
    help.Append(wxID_HELP, "&Help");
    help.Append(wxID_ABOUT, "&About");
    help.Append(4242, "Other");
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
    SetMenuIconsById(&top, 5, {{777, "database", true, false}});
    EXPECT_TRUE(opener->GetBitmapBundle().IsOk());
    EXPECT_FALSE(sub->FindItem(777)->GetBitmapBundle().IsOk()) << "a submenu row names the opener only";

    wxMenu menu;
    wxMenuItem* item = AppendIconItem(&menu, 11001, "&Delete", "delete", 6);
    EXPECT_EQ(item->GetHelp(), "");
    EXPECT_TRUE(item->GetBitmapBundle().IsOk());
    EXPECT_FALSE(AppendIconItem(&menu, 11002, "&Share", "share", 1)->GetBitmapBundle().IsOk());
    wxMenuItem* opensSub = AppendIconSubMenu(&menu, new wxMenu, "&Options", "options", 2);
    EXPECT_TRUE(opensSub->IsSubMenu());
    EXPECT_TRUE(opensSub->GetBitmapBundle().IsOk());
    EXPECT_EQ(asked.back(), "icons/options.png");
}

TEST(StyleToolBar, ThemeColours)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Toolbar");
    wxToolBar* bar = frame->CreateToolBar();
    StyleToolBar(bar, 24);
    EXPECT_EQ(FromWx(bar->GetBackgroundColour()), GetUiTheme().SurfaceBackground);
    EXPECT_EQ(FromWx(bar->GetForegroundColour()), GetUiTheme().Text);
    frame->Destroy();
}
