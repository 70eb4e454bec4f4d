// The program's message boxes as a user meets them: caption and icon shown,
// a caption that is not cut, and a note about a window placed beside it.

#include "kit/MessageBox.h"

#include "KitShots.h"
#include "platform/GtkTheme.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

namespace {

struct Seen
{
    wxString title;
    bool icon = false;
    wxRect rect;
    int titleWidth = 0;
    bool darkBackground = false;
};

// Waits for the box to come up, notes what it shows, saves its picture
// and closes it with `reply`.
class BoxWatch : public wxTimer
{
public:
    BoxWatch(std::string shot, int reply) : m_shot(std::move(shot)), m_reply(reply) { Start(20); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<wxGenericMessageDialog*>(w);
            if (!box || !box->IsShownOnScreen() || !testsupport::WaitPainted(box))
                continue;
            Stop();
            seen.title = box->GetTitle();
            seen.rect = box->GetScreenRect();
            seen.titleWidth = box->GetTextExtent(seen.title).x;
            for (wxWindow* child : box->GetChildren())
                seen.icon = seen.icon || dynamic_cast<wxStaticBitmap*>(child);
            const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(box));
            shot.Save(m_shot);
            // Just inside the bottom-left corner: the box's own background.
            const ThemeColour corner = shot.At(shot.rect.x + 3, shot.rect.y + shot.rect.height - 4);
            seen.darkBackground = 0.2126 * corner.r + 0.7152 * corner.g + 0.0722 * corner.b < 100;
            box->EndModal(m_reply);
            return;
        }
    }
    Seen seen;

private:
    std::string m_shot;
    int m_reply;
};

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
    };
    const Case cases[] = {
        {"messagebox-info", "You cannot delete starred clips. Remove their stars first.", "", wxOK,
         MessageBoxPlace::OverParent, wxID_OK, wxOK, "Message"},
        {"messagebox-question", "Are you sure?", "Kestrivon", wxOK | wxCANCEL | wxICON_QUESTION,
         MessageBoxPlace::OverParent, wxID_CANCEL, wxCANCEL, "Kestrivon"},
        {"messagebox-yesno", "Quit program?", "Kestrivon", wxYES_NO, MessageBoxPlace::OverParent, wxID_YES, wxYES,
         "Kestrivon"},
        {"messagebox-beside", "Specify a folder.", "Message", wxOK, MessageBoxPlace::BesideParent, wxID_OK, wxOK,
         "Message"},
    };
    for (const Case& c : cases) {
        BoxWatch watch(kittest::ShotName(c.shot, GetParam()), c.reply);
        EXPECT_EQ(ShowMessageBox(c.text, c.caption, c.style, frame, c.place), c.answer) << c.shot;
        EXPECT_EQ(watch.seen.title, c.title) << c.shot;
        EXPECT_TRUE(watch.seen.icon) << c.shot;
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
