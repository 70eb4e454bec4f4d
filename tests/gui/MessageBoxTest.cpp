// The program's message boxes as a user meets them: caption and icon shown,
// a caption that is not cut, and a note about a window placed beside it.

#include "kit/MessageBox.h"

#include "KitShots.h"
#include "MessageBoxWatch.h"
#include "platform/GtkTheme.h"

#include <wx/msgdlg.h>

namespace {

// GTK's side as the program sets it at start, so the box is drawn as the
// user sees it.
class MessageBoxTest : public kittest::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        platform::gtk::SetProgramThemeVariant(GetParam().dark);
    }
    void TearDown() override
    {
        platform::gtk::SetProgramThemeVariant(false);
        KitTest::TearDown();
    }
};

TEST_P(MessageBoxTest, CaptionIconAndPlace)
{
    MakeFrame(wxSize(420, 300), "Wizard");
    ShowFrame();
    struct Case
    {
        const char* shot;
        wxString text, caption;
        long style;
        MessageBoxPlace place;
        int reply, answer;
        wxString title;
        long icon;
    };
    const Case cases[] = {
        {"messagebox-info", "You cannot delete starred clips. Remove their stars first.", "", wxOK,
         MessageBoxPlace::OverParent, wxID_OK, wxOK, "Message", wxICON_INFORMATION},
        {"messagebox-question", "Are you sure?", "Kestrivon", wxOK | wxCANCEL | wxICON_QUESTION,
         MessageBoxPlace::OverParent, wxID_CANCEL, wxCANCEL, "Kestrivon", wxICON_QUESTION},
        {"messagebox-yesno", "Quit program?", "Kestrivon", wxYES_NO, MessageBoxPlace::OverParent, wxID_YES, wxYES,
         "Kestrivon", wxICON_QUESTION},
        {"messagebox-beside", "Specify a folder.", "Message", wxOK, MessageBoxPlace::BesideParent, wxID_OK, wxOK,
         "Message", wxICON_INFORMATION},
    };
    for (const Case& c : cases) {
        kittest::BoxWatch watch(kittest::ShotName(c.shot, GetParam()), c.reply);
        EXPECT_EQ(ShowMessageBox(c.text, c.caption, c.style, frame, c.place), c.answer) << c.shot;
        EXPECT_EQ(watch.seen.title, c.title) << c.shot;
        EXPECT_TRUE(watch.seen.icon) << c.shot;
        EXPECT_EQ(watch.seen.iconStyle, c.icon) << c.shot;
        // Room for the whole caption beside the window manager's buttons.
        EXPECT_GT(watch.seen.rect.width, watch.seen.titleWidth + 100) << c.shot;
        EXPECT_EQ(watch.seen.darkBackground, GetParam().dark) << c.shot;
        const bool covers = watch.seen.rect.Intersects(frame->GetScreenRect());
        EXPECT_EQ(covers, c.place == MessageBoxPlace::OverParent) << c.shot;
    }
}

INSTANTIATE_TEST_SUITE_P(Theme, MessageBoxTest,
                         ::testing::Values(kittest::ThemeScale{false, 1.0}, kittest::ThemeScale{true, 1.0}),
                         kittest::ParamName);

} // namespace
