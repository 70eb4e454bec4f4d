// The program's message boxes as a user meets them: caption and icon shown,
// a caption that is not cut, and a note about a window placed beside it.

#include "kit/MessageBox.h"
#include "kit/ThemedMenus.h"

#include "KitShots.h"
#include "MessageBoxWatch.h"
#include "platform/GtkTheme.h"

#include <wx/display.h>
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
        ApplyThemeToToolkit();
        platform::gtk::SetProgramThemeVariant(GetParam().dark);
    }
    void TearDown() override
    {
        platform::gtk::SetProgramThemeVariant(false);
        KitTest::TearDown();
        ApplyThemeToToolkit();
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

// Escape (and Enter on a box whose default is the safe answer) gives the
// answer that changes nothing.
TEST_P(MessageBoxTest, KeysGiveTheAnswerThatChangesNothing)
{
    MakeFrame(wxSize(420, 300), "Wizard");
    ShowFrame();
    struct Case
    {
        const char* what;
        long style;
        int key, answer;
    };
    const Case cases[] = {
        {"Yes/No, Escape", wxYES_NO, WXK_ESCAPE, wxNO},
        {"Yes/No with No default, Escape", wxYES_NO | wxNO_DEFAULT, WXK_ESCAPE, wxNO},
        {"Yes/No with No default, Enter", wxYES_NO | wxNO_DEFAULT, WXK_RETURN, wxNO},
        {"Yes/No/Cancel, Escape", wxYES_NO | wxCANCEL, WXK_ESCAPE, wxCANCEL},
        {"OK/Cancel, Escape", wxOK | wxCANCEL, WXK_ESCAPE, wxCANCEL},
        {"OK/Cancel with Cancel default, Enter", wxOK | wxCANCEL | wxCANCEL_DEFAULT, WXK_RETURN, wxCANCEL},
        {"OK/Cancel, Enter", wxOK | wxCANCEL, WXK_RETURN, wxOK},
        {"OK, Escape", wxOK, WXK_ESCAPE, wxOK},
    };
    for (const Case& c : cases) {
        kittest::BoxWatch watch("", kittest::TypeKey{c.key});
        EXPECT_EQ(ShowMessageBox("Replace the file?", "Kestrivon", c.style, frame), c.answer) << c.what;
        EXPECT_TRUE(watch.seen.hadKeyboard) << c.what;
        EXPECT_FALSE(watch.seen.keyLeftItOpen) << c.what;
    }
}

// Every interface scale the program offers: the box speaks in the
// interface font and fits its text and its buttons' labels.
class MessageBoxScaleTest : public MessageBoxTest
{
};

TEST_P(MessageBoxScaleTest, TextsFitAtTheInterfaceScale)
{
    MakeFrame(wxSize(420, 300), "Kestrivon");
    ShowFrame();
    kittest::BoxWatch watch(kittest::ShotName("messagebox-quit", GetParam()), wxID_CANCEL);
    EXPECT_EQ(ShowMessageBox("Quit program?", "Kestrivon", wxOK | wxCANCEL | wxICON_QUESTION, frame), wxCANCEL);
    EXPECT_DOUBLE_EQ(watch.seen.textPoints, GetInterfaceFont().GetFractionalPointSize());
    EXPECT_EQ(watch.seen.cutText, "");
    EXPECT_GT(watch.seen.rect.width, watch.seen.titleWidth + 100);
}

// A message of one long sentence is broken into lines: the box stays on the
// screen and every line inside it. Lines the message breaks itself, and a
// short message, are kept as they are.
TEST_P(MessageBoxScaleTest, ALongSentenceIsBrokenIntoLinesInsideTheScreen)
{
    MakeFrame(wxSize(420, 300), "Kestrivon");
    ShowFrame();
    const wxString sentence = "Another program is using the history database. The password can be changed once it "
                              "is free again, and every clip copied meanwhile is kept until then.";
    const wxString cases[] = {sentence, sentence + " " + sentence, "First line.\n\n" + sentence, "Quit program?"};
    const wxRect area = wxDisplay(0u).GetClientArea();
    for (const wxString& text : cases) {
        kittest::BoxWatch watch("", wxID_OK);
        ShowMessageBox(text, "Kestrivon", wxOK | wxICON_ERROR, frame);
        EXPECT_EQ(watch.seen.message, text);
        EXPECT_TRUE(area.Contains(watch.seen.rect))
            << text << ": box " << watch.seen.rect.x << "," << watch.seen.rect.y << " " << watch.seen.rect.width
            << "x" << watch.seen.rect.height;
        EXPECT_TRUE(watch.seen.outsideText.empty()) << "reaches past the box: " << watch.seen.outsideText;
        EXPECT_TRUE(watch.seen.cutText.empty()) << "cut: " << watch.seen.cutText;
    }
}

INSTANTIATE_TEST_SUITE_P(Scale, MessageBoxScaleTest,
                         ::testing::Values(kittest::ThemeScale{false, 1.5}, kittest::ThemeScale{true, 1.5},
                                           kittest::ThemeScale{false, 0.75}),
                         kittest::ParamName);

INSTANTIATE_TEST_SUITE_P(Theme, MessageBoxTest,
                         ::testing::Values(kittest::ThemeScale{false, 1.0}, kittest::ThemeScale{true, 1.0}),
                         kittest::ParamName);

} // namespace
