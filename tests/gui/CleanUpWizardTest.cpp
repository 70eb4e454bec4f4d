// The clean-up window on a real history file: statistics, preview and
// deletion by criteria, by application (clips without one included) and of
// duplicates, compaction, the rescaling round trip, and a picture of every
// page in the light and the dark theme.

#include "core/options/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/history/MyDataProvider.h"
#include "core/shell/FrameCommands.h"
#include "core/program/Languages.h"
#include "core/program/ShellPaths.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/PreviewTip.h"
#include "shell/MainFrame.h"
#include "shell/PreviewController.h"
#include "core/history/CleanupFilter.h"
#include "gui/TestMainWindow.h"
#include "gui/KitShots.h"
#include "gui/MenuKeys.h"
#include "gui/MessageBoxWatch.h"
#include "gui/HistoryTestClips.h"
#include "gui/MenuKeys.h"
#include "gui/ThemedConfigTest.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentNotebook.h"
#include "core/layout/WindowFit.h"
#include "core/options/InterfaceRules.h"
#include "options/COptionsDlg.h"
#include "platform/DrawnTexts.h"
#include "platform/GtkTheme.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"
#include "support/OwnDisplay.h"
#include "support/Process.h"
#include "support/EventWait.h"
#include "support/StderrCapture.h"
#include "support/ToolkitWarnings.h"
#include "tools/CleanupWizard.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using testsupport::PumpUntil;
using namespace std::chrono_literals;

namespace {

using testsupport::ChooseFromMenu;
using testsupport::Xdotool;

// F4 in the main window, the interface scale chosen from its list on the
// Interface page and OK clicked, as the user does.
void ScaleWithOptions(MainFrame* main, int fromPercent, int toPercent)
{
    // Turns true when the timer handler has found the dialog; the wait at the end of the function
    // needs it, as ModalRunning is also false before F4 has been handled.
    bool ran = false;
    wxTimer watch;
    // The options dialog is modal, so it is driven from a timer that keeps ticking while the
    // dialog is open. The handler uses the locals by reference, so it must be finished before this
    // function returns.
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<COptionsDlg*>(w);
            // A tick that finds the dialog built but not yet modal passes it by; a later tick
            // takes it. EndModal further down also needs a modal dialog.
            if (!dialog || !dialog->IsModal() || ran)
                continue;
            // Set, and the timer stopped, before the first wait: the waits below handle events,
            // and a further tick would otherwise enter this handler again in the middle of its
            // work.
            ran = true;
            watch.Stop();
            EXPECT_TRUE(testsupport::WaitPainted(dialog));
            dialog->SelectPage("Interface");
            auto* scale = dynamic_cast<FluentComboBox*>(wxWindow::FindWindowByName("InterfaceFontScale", dialog));
            // Moves the pointer only; the press is sent separately by the caller. The pointer
            // first goes 3 pixels above the control and then to its middle, so it crosses the edge
            // and the control sees it enter even if it was already inside.
            const auto click = [](wxWindow* target) {
                const wxPoint at = target->GetScreenPosition() + target->GetSize() / 2;
                Xdotool({"mousemove", std::to_string(at.x), std::to_string(target->GetScreenPosition().y - 3)});
                Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
                testsupport::Settle();
            };
            if (scale) {
                // The field answers a press once it has seen the pointer come in.
                for (int attempt = 0; attempt < 4 && !scale->IsHovered(); ++attempt) {
                    // Up to four tries of at most 3 seconds each; a try ends as soon as the field
                    // reports the pointer over it.
                    click(scale);
                    PumpUntil([&] { return scale->IsHovered(); }, 3s);
                }
                Xdotool({"click", "1"});
                EXPECT_TRUE(PumpUntil([&] { return scale->IsPopupShown(); }));
                // The keys move relative to the entry now chosen, so fromPercent must be the scale
                // in force. A positive difference means that many presses of Down, a negative one
                // the same number of Up: 100 to 150 and 150 to 100 take equally many presses in
                // opposite directions.
                const int steps = options::ScaleIndexOfPercent(toPercent) - options::ScaleIndexOfPercent(fromPercent);
                for (int i = 0; i < std::abs(steps); ++i)
                    Xdotool({"key", steps > 0 ? "Down" : "Up"});
                // Return takes the entry reached; the popup has to be closed before OK is clicked,
                // or the click would meet the open list.
                Xdotool({"key", "Return"});
                EXPECT_TRUE(PumpUntil([&] { return !scale->IsPopupShown(); }));
            } else {
                ADD_FAILURE() << "no scale list on the Interface page";
            }
            // OK clicked where it is once the dialog has taken the new scale's size.
            wxWindow* ok = dialog->FindWindow(wxID_OK);
            wxRect last;
            // Counts reads in a row that gave the same place. The empty first rectangle differs
            // from the button's, so the button must be found in one place four times running
            // before the count reaches 3.
            int same = 0;
            PumpUntil([&] {
                testsupport::Settle();
                const wxRect now = ok->GetScreenRect();
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            });
            click(ok);
            Xdotool({"click", "1"});
            // If OK did not close the dialog, the failure is recorded and the dialog is cancelled,
            // so that the modal loop ends and the test can go on to report it.
            if (!PumpUntil([&] { return !dialog->IsModal(); }, 10s)) {
                ADD_FAILURE() << "the options dialog is still open";
                dialog->EndModal(wxID_CANCEL);
            }
        }
    });
    watch.Start(20);
    main->Raise();
    // F4 goes to whichever window has the keyboard, so the main window must be active before the
    // key is sent.
    ASSERT_TRUE(PumpUntil([&] { return main->IsActive(); }));
    Xdotool({"key", "F4"});
    // Both parts are needed: ran is already true while the dialog is still being worked on, and
    // ModalRunning turns false only after it has closed.
    ASSERT_TRUE(PumpUntil([&] { return ran && !main->ModalRunning(); }, 30s)) << "no options dialog";
    // The scale is kept as a factor, so 150 is compared with 1.5. A fatal assertion in this helper
    // leaves the helper only; the calling test runs on.
    ASSERT_EQ(GetInterfaceFontScale(), toPercent / 100.0);
}

// Closes the open wizard as its close box does; true once it is gone.
bool ClosedByItsCloseBox(CleanupWizard* wizard)
{
    // wx deletes a closed top-level window during idle processing, so each try runs the idle work
    // itself. Once this returns true the pointer passed in must not be used again.
    wizard->Close();
    return PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return CleanupWizard::Current() == nullptr;
    });
}

// Takes the place of the main window for a wizard under test: it hands out the fixture's database
// and writes down what it is told to show. It owns none of what it points to, so the provider and
// the list must outlive the wizard that holds it.
class FakeTarget : public CleanupTarget
{
public:
    FakeTarget(MyDataProvider* provider, wxString path, std::vector<wxString>* shown)
        : m_provider(provider), m_path(std::move(path)), m_shown(shown)
    {
    }
    MyDataProvider* Provider() override { return m_provider; }
    wxString DatabasePath() override { return m_path; }
    // Keeps the SQL condition alone. Conditions and the "<all>" mark go into one list in the order
    // of the calls, so its last entry tells what the history window would be showing now.
    void ShowClips(const FilterHelper& filter) override { m_shown->push_back(filter.condition); }
    void ShowAllClipsView() override { m_shown->push_back("<all>"); }

private:
    MyDataProvider* m_provider;
    wxString m_path;
    std::vector<wxString>* m_shown;
};

// Gives each test its own history file, a plain parent window and the means to open a wizard over
// them. The parameter is the theme: true is dark. Tests that need the real main window make it
// with ShowMainWindow or by hand and leave the wizard field alone.
class CleanUpWizardTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as the folder used for the history file belongs to it; TearDown
        // runs in the opposite order.
        ThemedConfigTest::SetUp();
        path = wxString::FromUTF8(m_dir.File("history.db"));
        ASSERT_TRUE(provider.Open(path, wxString()));
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(10, 10), wxSize(200, 150));
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The wizard goes before its parent window and before the database it reads is closed. A
        // test that destroys the wizard itself must set the field to null, or it would be
        // destroyed a second time here.
        if (wizard)
            testsupport::DestroyAndWait(wizard);
        testsupport::DestroyAndWait(frame);
        provider.Close();
        ThemedConfigTest::TearDown();
    }

    // Returns the new row's id. Rows added without data all hold "x", which alone does not make
    // them duplicates: in the test of duplicates "b" and "c" share it, and only one of the two
    // clips "a" is deleted.
    int Add(const wxString& title, int type, const wxString& app, int starred = 0, int ageDays = 0,
            const wxString& data = "x")
    {
        return historytest::AddAgedRow(provider, title, type, app, starred, ageDays, data);
    }
    // Counts in the database itself, so a test can compare what really happened with what the
    // wizard's labels say.
    int Rows() { return provider.GetDatabase()->ExecuteScalar("SELECT COUNT(*) FROM log;"); }

    // Opens a wizard whose delete question is answered by the fixture, and waits until the work it
    // starts on opening is over. It overwrites the wizard field, so an earlier wizard must be gone
    // first.
    CleanupWizard* Open()
    {
        wizard = new CleanupWizard(frame, std::make_unique<FakeTarget>(&provider, path, &shown));
        // The answer is read when the question is asked, not now, so a test can change it between
        // two deletions of the same wizard. Each question is kept, in order, for checks of its
        // wording.
        wizard->SetConfirmDelete([this](const wxString& q) {
            questions.push_back(q);
            return answer;
        });
        wizard->Show();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result does not allow.
        EXPECT_TRUE(PumpUntil([&] { return wizard->IsShownOnScreen() && !wizard->IsWorking(); }));
        return wizard;
    }
    // Waits for the end of the running work and returns false if the time runs out. The wizard
    // field must not be null.
    bool Idle() { return PumpUntil([&] { return !wizard->IsWorking(); }); }

    // The program's main window over this history, in `language` at
    // `scale`, shown and active; null when it could not be made.
    MainFrame* ShowMainWindow(const char* language, double scale)
    {
        // The settings are written before the window is made, as they are handed to it on
        // creation. Its first tab is given the file that the fixture's provider has open, so rows
        // added with Add belong to its history.
        m_cfg->Write("/Options/Localization/LanguageStr", language);
        m_cfg->Write("/Options/InterfaceFontScale", scale);
        m_cfg->Write("/Tab/1/type", 1);
        m_cfg->Write("/Tab/1/DBPath", path);
        auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
        if (!main)
            return nullptr;
        main->Show();
        // A request to raise a window may be ignored while it is still being mapped, so it is
        // repeated; the inner wait of a second gives each request time to work before the next
        // one.
        EXPECT_TRUE(PumpUntil([&] {
            if (!main->IsActive())
                main->Raise();
            return PumpUntil([&] { return main->IsShownOnScreen() && main->IsActive(); }, 1s);
        }));
        return main;
    }

    wxString path;
    MyDataProvider provider;
    wxFrame* frame = nullptr;
    // Deleted by wx or by a test and not by this pointer; null means that TearDown has no wizard
    // to destroy.
    CleanupWizard* wizard = nullptr;
    // What the wizard asked FakeTarget to show, oldest first: filter conditions, or "<all>" for
    // the whole history.
    std::vector<wxString> shown;
    std::vector<wxString> questions;
    // Yes is the default, so a deletion goes through unless the test sets this to false before
    // asking for it.
    bool answer = true;
};

TEST_P(CleanUpWizardTest, CriteriaPreviewDeleteAndCompact)
{
    // Of these four rows just one meets the criteria set below: the text has another type, the
    // starred image is kept for its star, and the new image is 0 days old. The ids of the three
    // that must survive are kept for the check at the end.
    const int keepText = Add("text", 1, "mail", 0, 30);
    Add("old image", 5, "paint", 0, 30);
    const int starredImage = Add("starred image", 5, "paint", 1, 30);
    const int newImage = Add("new image", 5, "paint", 0, 0);
    Open();
    EXPECT_TRUE(wizard->GetStatistics()->GetLabel().Contains("clips: 4; starred: 1"))
        << wizard->GetStatistics()->GetLabel();
    // One line for each application, not for each clip: "mail" and "paint", though "paint" has
    // three clips.
    EXPECT_EQ(wizard->GetApplicationList()->GetCount(), 2u);

    // Only images, older than ten days.
    wizard->GetLargeBox()->SetValue(false);
    wizard->GetShortBox()->SetValue(false);
    // Boxes 0 to 3 and the age settings stay as the window opened with them. SetValue sends no
    // event, so Preview has to find these changes in the controls themselves.
    for (int i : {4, 5})
        wizard->GetFormatBox(i)->SetValue(false);
    wizard->Preview(CleanupWizard::ByCriteria);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(wizard->GetResultText(0)->GetLabel(), "1 clip selected. The results are shown in the main window.");
    EXPECT_TRUE(wizard->GetDeleteButton(0)->IsEnabled());
    ASSERT_FALSE(shown.empty());
    // Only the presence of a condition on the type is checked, not the whole SQL text, which is
    // printed on failure.
    EXPECT_TRUE(shown.back().Contains("type IN")) << shown.back();

    // No answers No: nothing goes.
    answer = false;
    wizard->DeleteClips(CleanupWizard::ByCriteria);
    // Waits for the question as well as for the end of the work, so the test does not depend on
    // the question being asked before DeleteClips returns.
    ASSERT_TRUE(PumpUntil([&] { return !questions.empty() && !wizard->IsWorking(); }));
    EXPECT_EQ(questions.back(), "Delete 1 selected clip? This cannot be undone. Starred clips will be kept.");
    // The refusal is checked in the database, not only by the wording: all four rows are still
    // there.
    EXPECT_EQ(Rows(), 4);

    answer = true;
    wizard->DeleteClips(CleanupWizard::ByCriteria);
    // The label still has its older text when DeleteClips is called, so the wait is for the new
    // text first; the buttons and the totals are checked after the work has ended.
    ASSERT_TRUE(PumpUntil([&] {
        return wizard->GetResultText(0)->GetLabel().Contains("deleted") && !wizard->IsWorking();
    }));
    EXPECT_EQ(wizard->GetResultText(0)->GetLabel(), "1 clip deleted; 3 remain in the database.");
    EXPECT_EQ(wizard->RunningTotal(), 1);
    // A deletion turns the hint on and the compaction at the end of this test turns it off again.
    EXPECT_TRUE(wizard->CompactHint());
    EXPECT_FALSE(wizard->GetDeleteButton(0)->IsEnabled());
    EXPECT_TRUE(PumpUntil([&] { return wizard->GetTotalText()->GetLabel().Contains("Compact the database"); }));
    // Two sentences, not one run together after the count.
    wxString total = wizard->GetTotalText()->GetLabel();
    total.Replace("\n", " "); // wrapped to the window
    EXPECT_TRUE(total.StartsWith("Deleted in this cleanup session: 1 clip. ")) << total;
    EXPECT_TRUE(total.EndsWith(" Compact the database to reclaim unused space.")) << total;
    // The count alone would not tell a wrong row from the right one. Ordered by id, the rows left
    // can be compared with the ids in the order in which they were added.
    wxSQLite3::ResultSet rs = provider.GetDatabase()->ExecuteQuery("SELECT id FROM log ORDER BY id;");
    std::vector<int> ids;
    while (rs.NextRow())
        ids.push_back(rs.GetInt(0));
    EXPECT_EQ(ids, (std::vector<int>{keepText, starredImage, newImage}));

    wizard->CompactDatabase();
    // Index 3 is the compact page; 0, 1 and 2 are the criteria, application and duplicates pages.
    ASSERT_TRUE(PumpUntil([&] { return wizard->GetResultText(3)->GetLabel().StartsWith("Database size before"); }))
        << wizard->GetResultText(3)->GetLabel();
    EXPECT_FALSE(wizard->CompactHint());
}

// Opened from the main window: the preview of a clip goes, and does not
// come back with the results in the list; Escape closes the wizard.
TEST_P(CleanUpWizardTest, FromTheMainWindowWithoutThePreviewAndClosedByEscape)
{
    for (int i = 0; i < 3; ++i)
        Add(wxString::Format("clip %d", i), 1, "mail", 0, 30);
    LiveOptions live;
    // The address of a local object is registered here, so it is set back to null at the end,
    // after the main window that may use it has been destroyed.
    SetLiveOptions(&live);
    m_cfg->Write("/Tab/1/type", 1);
    m_cfg->Write("/Tab/1/DBPath", path);
    auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
    ASSERT_TRUE(main);
    auto* history = dynamic_cast<CHFrame*>(main->AllTabs().front());
    ASSERT_TRUE(history);
    main->Show();
    ASSERT_TRUE(PumpUntil([&] {
        if (!main->IsActive())
            main->Raise();
        return PumpUntil([&] { return main->IsShownOnScreen() && main->IsActive(); }, std::chrono::seconds(1));
    }));
    // Popup may give null, so both the window and its being shown are asked for; the same check
    // serves for the preview coming and for its staying away.
    auto previewShown = [&] { return main->Preview().Popup() && main->Preview().Popup()->IsShown(); };
    // The simulator's keys go to the focused control, so the list gets the focus before the
    // preview is asked for.
    history->GetList()->SetFocus();
    wxUIActionSimulator keys;
    // The key is sent again only when no preview came within 300 milliseconds, so one already open
    // gets no second press.
    ASSERT_TRUE(PumpUntil([&] {
        if (!previewShown())
            keys.Char(WXK_RIGHT, wxMOD_CONTROL);
        return PumpUntil(previewShown, std::chrono::milliseconds(300));
    }));

    // The menu command is sent straight to the main window. ProcessEvent returns after the handler
    // has run, so the wizard must exist on the next line.
    wxCommandEvent open(wxEVT_MENU, framecmd::CleanupWizard);
    open.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(open);
    CleanupWizard* opened = CleanupWizard::Current();
    ASSERT_TRUE(opened);
    // This test deletes nothing. The refusing answer keeps a stray Delete from opening a modal
    // question or removing clips.
    opened->SetConfirmDelete([](const wxString&) { return false; });
    ASSERT_TRUE(PumpUntil([&] { return opened->IsShownOnScreen() && !opened->IsWorking(); }));
    EXPECT_TRUE(PumpUntil([&] { return !previewShown(); })) << "the preview covers the wizard";
    ASSERT_TRUE(PumpUntil([&] {
        if (!opened->IsActive())
            opened->Raise();
        return PumpUntil([&] { return opened->IsActive(); }, std::chrono::seconds(1));
    }));
    // Preview pressed from the keyboard on each page that has it: the
    // button is off while the work runs, and the keyboard comes back to it,
    // so that Escape reaches the window and the next Enter previews again
    // (it went to "Open database folder", which Enter then opened). The
    // application page with nothing checked answers at once, without work.
    const struct
    {
        const char* what;
        int page;
        int key;
        // A part of the expected status text, without the number of clips.
        const char* result;
    } presses[] = {
        {"by criteria, Space", CleanupWizard::ByCriteria, ' ', "clips selected"},
        {"duplicates, Enter", CleanupWizard::Duplicates, WXK_RETURN, "clips selected"},
        {"by application, nothing checked, Space", CleanupWizard::ByApplication, ' ', "No filters are selected"},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        opened->GetNotebook()->SetSelection(size_t(press.page));
        wxButton* preview = opened->GetPreviewButton(press.page);
        ASSERT_TRUE(PumpUntil([&] { return preview->IsShownOnScreen(); }));
        // Focus changes arrive as events, so the key is sent only once the button is seen to have
        // the focus; sent earlier it could reach another control.
        preview->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == preview; }));
        keys.Char(press.key);
        // The text is waited for before the end of the work: IsWorking is also false before the
        // key has arrived, so on its own it would prove nothing.
        ASSERT_TRUE(PumpUntil([&] { return opened->GetResultText(press.page)->GetLabel().Contains(press.result); }))
            << opened->GetResultText(press.page)->GetLabel();
        ASSERT_TRUE(PumpUntil([&] { return !opened->IsWorking(); }));
        ASSERT_TRUE(testsupport::Settle());
        // A check that something did not happen needs the pending events handled first, hence the
        // settling before it.
        EXPECT_FALSE(previewShown()) << "the results brought the preview over the wizard";
        ASSERT_TRUE(PumpUntil([&] { return opened->IsActive(); }));
        ASSERT_TRUE(testsupport::Settle());
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == preview; }))
            << "the keyboard went to " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetLabel() : "nothing");
    }
    // Escape is pressed only now, after the last Preview has given the keyboard back, so it also
    // proves that the key reaches the window from that button.
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return CleanupWizard::Current() == nullptr;
    })) << "Escape left the wizard open";
    // The main window is destroyed while the live options it runs with are still registered; only
    // then are they taken away.
    testsupport::DestroyAndWait(main);
    SetLiveOptions(nullptr);
}

// The header's counts follow the history while the wizard is open, as the
// user changes it: a clip copied in another program, one copied while a
// preview counts, a clip starred and one deleted in the main window's list.
// Its counts stayed as they were when the wizard opened.
TEST_P(CleanUpWizardTest, TheHeaderFollowsTheHistoryWhileItIsOpen)
{
    for (int i = 0; i < 3; ++i)
        Add(wxString::Format("clip %d", i), 1, "mail", 0, 30);
    LiveOptions live;
    SetLiveOptions(&live);
    MainFrame* main = ShowMainWindow("en", 1.0);
    ASSERT_TRUE(main);
    auto* history = dynamic_cast<CHFrame*>(main->AllTabs().front());
    ASSERT_TRUE(history);
    // Deleting from the main window's list asks first; yes is answered here, so that the Delete
    // command below does not stop at a question box.
    history->SetConfirm([](const wxString&) { return true; });
    wxCommandEvent open(wxEVT_MENU, framecmd::CleanupWizard);
    open.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(open);
    CleanupWizard* opened = CleanupWizard::Current();
    ASSERT_TRUE(opened);
    const auto header = [&] { return opened->GetStatistics()->GetLabel(); };
    // The starting counts are waited for, so that a later match can come only from the change just
    // made.
    ASSERT_TRUE(PumpUntil([&] { return header().Contains("clips: 3; starred: 0"); })) << header();

    // On X11 the program that copied a text hands it over when it is asked for, so each xclip must
    // stay alive until the clip has been read. Holding the processes here keeps them to the end of
    // the test.
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    // Another program's copy, as xclip makes it.
    const auto copy = [&](const std::string& text) {
        // Numbered by the owners so far, "copied0" then "copied1", so a second copy does not
        // overwrite the file of the first.
        const std::string file = m_dir.File("copied" + std::to_string(owners.size()));
        // The stream is a temporary and is closed at the end of this statement, so the text is on
        // disk before xclip opens the file.
        std::ofstream(file) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
    };
    // A row of the list, selected as a click selects it.
    const auto select = [&](bool newest) {
        CHTreeCtrl* list = history->GetList();
        const wxTreeItemId row = newest ? list->GetNewestItem() : list->GetOldestItem();
        // The other rows are unselected first, so that the command that follows acts on this row
        // alone.
        list->UnselectAll();
        list->SetFocusedItem(row);
        list->SelectItem(row);
    };
    const auto command = [&](int id) {
        wxCommandEvent chosen(wxEVT_MENU, id);
        chosen.SetEventObject(history);
        history->GetEventHandler()->ProcessEvent(chosen);
    };
    const struct
    {
        const char* what;
        // The changes run in order on one history, and each expected count builds on the one
        // before: 3 clips, a copy makes 4, the star goes to the newest, the oldest is deleted,
        // which leaves 3 with the star kept, and the last copy makes 4 again.
        std::function<void()> change;
        const char* counts;
    } cases[] = {
        {"a clip copied", [&] { copy("copied while the wizard is open"); }, "clips: 4; starred: 0"},
        {"a clip starred in the list",
         [&] {
             select(true);
             command(historycmd::AddStar);
         },
         "clips: 4; starred: 1"},
        {"a clip deleted in the list",
         [&] {
             select(false);
             command(historycmd::Delete);
         },
         "clips: 3; starred: 1"},
        // Last: the preview's results take the list.
        {"a clip copied while a preview counts",
         [&] {
             // The preview is started first and not waited for, so the new clip comes in while its
             // work may still be running.
             opened->Preview(CleanupWizard::ByCriteria);
             copy("copied during a preview");
         },
         "clips: 4; starred: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(PumpUntil([&] { return header().Contains(c.counts); })) << header();
        // The work of a preview and the counting for the header are reported separately; both must
        // be over before the next change, or its count could be mixed with the last one.
        ASSERT_TRUE(PumpUntil([&] { return !opened->IsWorking() && !opened->IsCounting(); }));
    }
    // The wizard was opened over this main window, so it is closed before the window is destroyed.
    ASSERT_TRUE(ClosedByItsCloseBox(opened));
    testsupport::DestroyAndWait(main);
    SetLiveOptions(nullptr);
}

// No to the delete question, from the keyboard: the clips are still
// selected, so Delete... is on again and keeps the keyboard; the next
// Enter asks again instead of closing the wizard, and nothing goes.
TEST_P(CleanUpWizardTest, NoToTheDeleteQuestionKeepsDeleteAtHand)
{
    for (int i = 0; i < 3; ++i)
        Add(wxString::Format("old image %d", i), 5, "paint", 0, 30);
    // The wizard's own question box, as the user meets it.
    wizard = new CleanupWizard(frame, std::make_unique<FakeTarget>(&provider, path, &shown));
    wizard->Show();
    ASSERT_TRUE(PumpUntil([&] { return wizard->IsShownOnScreen() && !wizard->IsWorking(); }));
    ASSERT_TRUE(PumpUntil([&] {
        if (!wizard->IsActive())
            wizard->Raise();
        return PumpUntil([&] { return wizard->IsActive(); }, std::chrono::seconds(1));
    }));
    // Old images only, as in the criteria test.
    wizard->GetLargeBox()->SetValue(false);
    // With both size boxes and formats 4 and 5 off, the three starless images, 30 days old, are
    // all selected, so the status line must begin with 3.
    wizard->GetShortBox()->SetValue(false);
    for (int i : {4, 5})
        wizard->GetFormatBox(i)->SetValue(false);
    wxUIActionSimulator keys;
    wxButton* preview = wizard->GetPreviewButton(CleanupWizard::ByCriteria);
    preview->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == preview; }));
    keys.Char(' ');
    ASSERT_TRUE(PumpUntil([&] { return wizard->GetResultText(0)->GetLabel().StartsWith("3 clips selected"); }))
        << wizard->GetResultText(0)->GetLabel();
    ASSERT_TRUE(Idle());
    // Kept to show that a refused deletion leaves the status line exactly as the preview wrote it.
    const wxString selected = wizard->GetResultText(0)->GetLabel();
    wxButton* erase = wizard->GetDeleteButton(CleanupWizard::ByCriteria);
    ASSERT_TRUE(erase->IsEnabled());
    erase->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == erase; }));

    // The second press depends on the first: Enter can ask again only if Delete... is still
    // enabled and focused after the No to the question that Space brought.
    const int presses[] = {' ', WXK_RETURN};
    for (const int key : presses) {
        SCOPED_TRACE(key == ' ' ? "Space" : "Enter");
        // Set up before the key, as the question box is modal and something has to answer it while
        // it is open. A new watch for each press makes sure that each one brought a question of
        // its own.
        kittest::BoxWatch no("", wxID_NO);
        keys.Char(key);
        // A title means that a box was seen, and the watch no longer running means that it has
        // finished with it.
        ASSERT_TRUE(PumpUntil([&] { return !no.seen.title.empty() && !no.IsRunning(); }, std::chrono::seconds(20)))
            << "no question came";
        EXPECT_TRUE(no.seen.message.StartsWith("Delete ")) << no.seen.message;
        ASSERT_TRUE(Idle());
        ASSERT_TRUE(testsupport::Settle());
        EXPECT_TRUE(wizard->IsShownOnScreen()) << "the wizard closed";
        EXPECT_EQ(wizard->GetResultText(0)->GetLabel(), selected);
        EXPECT_TRUE(erase->IsEnabled()) << "Delete... stays off while clips are selected";
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == erase; })) << "Delete... lost the keyboard";
        // No row goes after either press, whatever the labels say.
        EXPECT_EQ(Rows(), 3);
    }
}

TEST_P(CleanUpWizardTest, ApplicationsWithoutNameAndDuplicates)
{
    // Three clips have no application, two of them equal in title, type and data, and one belongs
    // to "mail". The list therefore has two lines, and the nameless one counts 3.
    Add("a", 1, "", 0, 0, "same");
    Add("a", 1, "", 0, 0, "same");
    Add("b", 1, "");
    const int mail = Add("c", 1, "mail");
    Open();
    wxCheckListBox* apps = wizard->GetApplicationList();
    ASSERT_EQ(apps->GetCount(), 2u);
    EXPECT_EQ(apps->GetString(0), "3 - (no application name)");
    apps->Check(0);
    wizard->Preview(CleanupWizard::ByApplication);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(wizard->GetResultText(1)->GetLabel(), "3 clips selected. The results are shown in the main window.");

    // Duplicates first: one of the two equal clips goes.
    wizard->DeleteClips(CleanupWizard::Duplicates);
    ASSERT_TRUE(PumpUntil([&] { return wizard->GetResultText(2)->GetLabel().Contains("deleted"); }));
    // The duplicates page had no preview before this: DeleteClips finds the clips itself. Of four
    // rows one goes, so 3 remain.
    EXPECT_EQ(wizard->GetResultText(2)->GetLabel(), "1 clip deleted; 3 remain in the database.");
    // Every earlier preview is out of date.
    EXPECT_EQ(wizard->GetResultText(1)->GetLabel(), "Settings changed. Click Preview to update the results.");
    ASSERT_TRUE(Idle());
    // The list is filled again; the checked row stays checked.
    ASSERT_TRUE(PumpUntil([&] { return apps->GetCount() == 2u && apps->GetString(0) == "2 - (no application name)"; }));
    // The row's text has changed from "3 - " to "2 - ", so the check mark cannot be tied to the
    // text and has to be put back when the list is filled again.
    EXPECT_TRUE(apps->IsChecked(0));
    wizard->DeleteClips(CleanupWizard::ByApplication);
    ASSERT_TRUE(PumpUntil([&] { return wizard->GetResultText(1)->GetLabel().Contains("deleted"); }));
    // The two nameless clips left after the duplicate go, so the "mail" clip is the only row.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(provider.GetDatabase()->ExecuteScalar("SELECT id FROM log;"), mail);
    // The total runs across the pages: 1 from the duplicates and 2 by application.
    EXPECT_EQ(wizard->RunningTotal(), 3);
    ASSERT_TRUE(Idle());
    // Destroyed here and not in TearDown, as the next check is about what closing does: the last
    // call to the target must put the whole history back on view.
    testsupport::DestroyAndWait(wizard);
    wizard = nullptr;
    EXPECT_EQ(shown.back(), "<all>");
}

TEST_P(CleanUpWizardTest, EmptyFilterAndRescaleRoundTrip)
{
    Add("t", 1, "mail");
    // No history tab: the command opens nothing.
    CleanupWizard::ShowFor(frame, nullptr);
    // Without a target to clean up no wizard is made; the second call below is given null as well,
    // and finds the one already open.
    EXPECT_EQ(CleanupWizard::Current(), nullptr);
    Open();
    // One at a time: the command raises the open one.
    CleanupWizard::ShowFor(frame, nullptr);
    EXPECT_EQ(CleanupWizard::Current(), wizard);
    // The age box is not touched. With every format and both sizes off the wizard still answers
    // that no filter is selected.
    for (int i = 0; i < 6; ++i)
        wizard->GetFormatBox(i)->SetValue(false);
    wizard->GetLargeBox()->SetValue(false);
    wizard->GetShortBox()->SetValue(false);
    wizard->Preview(CleanupWizard::ByCriteria);
    // Read straight after the call, without waiting: with no filter Preview answers within the
    // call and starts no work.
    EXPECT_EQ(wizard->GetResultText(0)->GetLabel(), "No filters are selected. There are no clips to delete.");
    EXPECT_FALSE(wizard->GetDeleteButton(0)->IsEnabled());

    const double before = GetInterfaceFontScale();
    const double headingSize = wizard->GetResultText(0)->GetFont().GetFractionalPointSize();
    const wxSize spinMin = wizard->GetAgeSpin(0)->GetMinSize();
    // The scale is changed first and then applied to the open window; the setting alone does not
    // reach its controls in this test.
    SetInterfaceFontScale(before * 1.25);
    wizard->ApplyScale();
    EXPECT_NEAR(wizard->GetResultText(0)->GetFont().GetFractionalPointSize(), headingSize * 1.25, 0.01);
    // A fixed number of pixels, unlike the checks on either side of it, so it ties the test to the
    // scale that the fixture starts with.
    EXPECT_EQ(wizard->GetAgeSpin(0)->GetMinSize().x, 150);
    // From a scale of 1.0 this asks for at least 811: 650 times 1.25 is 812.5, cut to 812, less
    // one pixel for rounding. Contents that need more room may make the minimum larger.
    EXPECT_GE(wizard->GetMinSize().x, int(650 * before * 1.25) - 1);
    SetInterfaceFontScale(before);
    wizard->ApplyScale();
    // Every replay starts from the values recorded at construction.
    EXPECT_NEAR(wizard->GetResultText(0)->GetFont().GetFractionalPointSize(), headingSize, 0.01);
    EXPECT_EQ(wizard->GetAgeSpin(0)->GetMinSize(), spinMin);
    // The scale belongs to the whole process, so a test that changes it sets it back to 0 for
    // those that follow.
    SetInterfaceFontScale(0);
}

TEST_P(CleanUpWizardTest, TheWorkerOpensItsOwnConnectionWhileAnotherHoldsTheFile)
{
    Add("a", 1, "mail");
    Add("b", 1, "mail", 1);
    Open();
    // Another program writes: the file is locked while its transaction runs.
    wxSQLite3::Database writer;
    // A connection of its own on the same file, so the lock works against the wizard's worker as
    // another program's would.
    writer.Open(path);
    writer.ExecuteUpdate("BEGIN EXCLUSIVE;");
    wizard->Preview(CleanupWizard::ByCriteria);
    // The open waits for the lock on the worker; the GUI thread is back at once.
    EXPECT_TRUE(wizard->IsWorking()) << "the connection was opened (and given up) on the GUI thread";
    // The lock must be given up before the wait for the worker below, which could not finish while
    // it is held.
    writer.ExecuteUpdate("COMMIT;");
    writer.Close();
    ASSERT_TRUE(Idle());
    // Only the end of the text is compared, so the number of clips is left open; it has to be in
    // the plural form, though.
    EXPECT_TRUE(wizard->GetResultText(0)->GetLabel().EndsWith("clips selected. The results are shown in the main "
                                                                "window."))
        << wizard->GetResultText(0)->GetLabel();

    // Closed while a worker waits for the lock: the worker ends with it.
    writer.Open(path);
    writer.ExecuteUpdate("BEGIN EXCLUSIVE;");
    wizard->Preview(CleanupWizard::ByCriteria);
    ASSERT_TRUE(wizard->IsWorking());
    // Deleted directly, so the destructor runs here and now while the lock is still held. The
    // COMMIT comes after it, so the destructor must be able to return without the worker ever
    // getting the lock.
    delete wizard;
    wizard = nullptr;
    writer.ExecuteUpdate("COMMIT;");
}

TEST_P(CleanUpWizardTest, PicturesOfEveryPage)
{
    // The rows are spread out to fill the pages: types 1 to 5, clips 0, 3, 6 and 9 from "mail" and
    // the other eight from "editor", the first one starred, ages from 0 to 11 days.
    for (int i = 0; i < 12; ++i)
        Add(wxString::Format("clip %d", i), 1 + i % 5, i % 3 ? "editor" : "mail", i == 0, i);
    Open();
    wizard->Move(30, 30);
    const char* names[] = {"criteria", "application", "duplicates", "compact"};
    for (int page = 0; page < 4; ++page) {
        wizard->GetNotebook()->SetSelection(size_t(page));
        // The first three pages have a preview, and the picture is taken with its result; the
        // compact page has none and is taken as it stands.
        if (page < 3) {
            wizard->Preview(page);
            ASSERT_TRUE(Idle());
        }
        EXPECT_FALSE(wizard->IsWorking());
        wizard->Raise();
        // Buttons enabled again at the end of the work repaint on their own.
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(testsupport::WaitPainted(wizard));
        const wxPoint corner = wizard->GetScreenPosition() +
                               wxPoint(wizard->GetClientSize().x - 3,
                                       wizard->GetClientAreaOrigin().y + wizard->GetClientSize().y - 3);
        // The pixel, 3 in from the lower right corner of the client area, is captured again until
        // it has the theme's background colour, so a picture of a half painted window is not
        // saved.
        ASSERT_TRUE(PumpUntil([&] {
            return kittest::Capture({corner.x, corner.y, 1, 1}).At(corner.x, corner.y) ==
                   GetUiTheme().WindowBackground;
        })) << names[page] << ": not painted in the theme";
        kittest::Capture(kittest::ScreenRectOf(wizard))
            .Save(std::string("cleanup-wizard-") + names[page] + (GetParam() ? "-dark" : "-light"));
    }
}

// The German wizard at 150 %: a count of one says "Clip", two say "Clips",
// and the session total is a sentence of its own before the hint to
// compact.
TEST_P(CleanUpWizardTest, GermanCountsAndTheSessionTotal)
{
    // The translations last as long as this object, so it is declared ahead of the wizard that
    // shows them and outlives it.
    std::unique_ptr<wxLocale> german;
    // The folder with the translations lies beside the built program; it has to be known before
    // the language is installed.
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    SetInterfaceFontScale(1.5);
    struct ScaleBack
    {
        // A destructor does this because a failed ASSERT leaves the test at once and would skip a
        // plain call at its end.
        ~ScaleBack() { SetInterfaceFontScale(0); }
    } scaleBack;
    // The old image alone meets the criteria, so one clip is selected and deleted and 2 remain,
    // which gives the singular in each of the texts.
    Add("text", 1, "mail", 0, 30);
    Add("old image", 5, "paint", 0, 30);
    Add("new image", 5, "paint", 0, 0);
    Open();
    wizard->GetLargeBox()->SetValue(false);
    wizard->GetShortBox()->SetValue(false);
    for (int i : {4, 5})
        wizard->GetFormatBox(i)->SetValue(false);
    wizard->Preview(CleanupWizard::ByCriteria);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(wizard->GetResultText(0)->GetLabel().utf8_string(),
              "1 Clip ausgewählt. Die Ergebnisse werden im Hauptfenster angezeigt.");
    answer = true;
    wizard->DeleteClips(CleanupWizard::ByCriteria);
    // The hint comes on with the deletion, so it is a sign of the end that does not depend on the
    // language of the labels.
    ASSERT_TRUE(PumpUntil([&] { return wizard->CompactHint() && !wizard->IsWorking(); }));
    ASSERT_FALSE(questions.empty());
    EXPECT_TRUE(questions.back().StartsWith(wxString::FromUTF8("1 ausgewählten Clip löschen?"))) << questions.back();
    EXPECT_EQ(wizard->GetResultText(0)->GetLabel().utf8_string(), "1 Clip gelöscht; 2 bleiben in der Datenbank.");
    ASSERT_TRUE(PumpUntil([&] { return wizard->GetTotalText()->GetLabel().Contains("Komprimieren"); }));
    wxString total = wizard->GetTotalText()->GetLabel();
    total.Replace("\n", " ");
    EXPECT_TRUE(total.StartsWith(wxString::FromUTF8("In dieser Bereinigung gelöscht: 1 Clip. "))) << total;
    EXPECT_TRUE(total.Contains(" Komprimieren Sie die Datenbank")) << total;
    wizard->Raise();
    ASSERT_TRUE(testsupport::Settle());
    ASSERT_TRUE(testsupport::WaitPainted(wizard));
    kittest::Capture(kittest::ScreenRectOf(wizard))
        .Save(std::string("german-cleanup-wizard-150") + (GetParam() ? "-dark" : "-light"));
    // Done here because the locale and the scale are put back when this function ends, which is
    // before TearDown would destroy the wizard.
    testsupport::DestroyAndWait(wizard);
    wizard = nullptr;
}

// On every page with buttons, Preview and Delete lie wholly inside what the
// page shows without scrolling, at the first size of the window, at both
// interface scales.
TEST_P(CleanUpWizardTest, ButtonsFitAtTheFirstSize)
{
    for (int i = 0; i < 12; ++i)
        Add(wxString::Format("clip %d", i), 1 + i % 5, "editor");
    const double before = GetInterfaceFontScale();
    // Factors on the scale found at the start, not scales in themselves; a new wizard is opened
    // for each.
    for (const double scale : {1.0, 1.25}) {
        SetInterfaceFontScale(before * scale);
        // Spin boxes laid out narrower than the toolkit needs in their font
        // make it complain about negative sizes.
        testsupport::StderrCapture err;
        Open();
        // The window manager has given the window its first size.
        ASSERT_TRUE(PumpUntil([&] { return wizard->GetSize() == wizard->GetMinSize(); }))
            << wizard->GetSize().x << "x" << wizard->GetSize().y;
        // Pages 0 to 2 have Preview and Delete; the compact page has neither and is left out.
        for (int page = 0; page < 3; ++page) {
            wizard->GetNotebook()->SetSelection(size_t(page));
            ASSERT_TRUE(testsupport::Settle());
            // The page under test; inside this loop the name hides the fixture's list of shown
            // conditions.
            wxWindow* shown = wizard->GetNotebook()->GetPage(size_t(page));
            // What the page shows: its client area, cut by the notebook's and
            // the dialog's.
            wxRect visible(shown->ClientToScreen(wxPoint()), shown->GetClientSize());
            // All rectangles are turned into screen coordinates before they are cut, as the
            // button's rectangle is in them too. A page can be larger than the windows around it,
            // so its own client area alone would not show what is cut off.
            visible.Intersect(wxRect(wizard->GetNotebook()->ClientToScreen(wxPoint()),
                                     wizard->GetNotebook()->GetClientSize()));
            visible.Intersect(wxRect(wizard->ClientToScreen(wxPoint()), wizard->GetClientSize()));
            for (wxButton* button : {wizard->GetPreviewButton(page), wizard->GetDeleteButton(page)}) {
                const wxRect r = button->GetScreenRect();
                EXPECT_TRUE(visible.Contains(r))
                    << "scale " << scale << ", page " << page << ", " << button->GetLabel() << ": " << r.x << ","
                    << r.y << " " << r.width << "x" << r.height << " outside " << visible.x << "," << visible.y << " "
                    << visible.width << "x" << visible.height << ", window " << wizard->GetSize().x << "x"
                    << wizard->GetSize().y;
            }
        }
        if (scale > 1.0) {
            wizard->GetNotebook()->SetSelection(0);
            wizard->Raise();
            ASSERT_TRUE(testsupport::Settle());
            ASSERT_TRUE(testsupport::WaitPainted(wizard));
            kittest::Capture(kittest::ScreenRectOf(wizard))
                .Save(std::string("cleanup-wizard-criteria-scaled") + (GetParam() ? "-dark" : "-light"));
        }
        // Destroyed before the captured text is read, so complaints made while the window closes
        // are counted too, and the next scale starts without an open wizard.
        testsupport::DestroyAndWait(wizard);
        wizard = nullptr;
        EXPECT_EQ(err.Text().find("CRITICAL"), std::string::npos) << "scale " << scale << "\n" << err.Text();
    }
    SetInterfaceFontScale(0);
}

// A wizard left open while the interface scale goes 100 -> 150 -> 100 % in
// Options > OK comes back at the size it opened with, and at 150 % its
// frame lies inside the work area. Opened from the File menu of the main
// window, on its first page and on another, shown again after being
// hidden, in English and German.
TEST_P(CleanUpWizardTest, ScaleRoundTripAtOptionsOkGivesTheFirstSizeBack)
{
    for (int i = 0; i < 4; ++i)
        Add(wxString::Format("clip %d", i), 1, "mail", 0, 30);
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    LiveOptions live;
    SetLiveOptions(&live);
    struct Case
    {
        const char* what;
        // Index of the page on view while the scale changes. Page 0 is there from the start, so no
        // tab is clicked for it.
        int page;
        bool hideAtLargerScale;
    };
    const Case cases[] = {
        {"on the first page", CleanupWizard::ByCriteria, false},
        {"on the duplicates page", CleanupWizard::Duplicates, false},
        {"hidden and shown at 150 %", CleanupWizard::ByCriteria, true},
        {"on the compact page, hidden and shown at 150 %", CleanupWizard::Compact, true},
    };
    // Each language gets a main window of its own. The locale is declared first, so it is still
    // there when that window is destroyed at the end of the round.
    for (const char* language : {"en", "de"}) {
        std::unique_ptr<wxLocale> german;
        if (std::string(language) == "de") {
            ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
        }
        auto* main = ShowMainWindow(language, 1);
        ASSERT_TRUE(main);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ", " + c.what);
            // The command raises a wizard that is already open, so one left over from the last
            // case would be measured in place of a new one.
            ASSERT_EQ(CleanupWizard::Current(), nullptr);
            // The keys go to the main window.
            ASSERT_TRUE(PumpUntil([&] {
                if (!main->IsActive())
                    main->Raise();
                return PumpUntil([&] { return main->IsActive(); }, 1s);
            }));
            ChooseFromMenu(main->GetMenuBar(), framecmd::CleanupWizard);
            ASSERT_TRUE(PumpUntil([&] { return CleanupWizard::Current() != nullptr; })) << "no wizard came";
            CleanupWizard* opened = CleanupWizard::Current();
            ASSERT_TRUE(PumpUntil([&] { return opened->IsShownOnScreen() && !opened->IsWorking(); }));
            if (c.page != 0) {
                // Its tab clicked.
                FluentNotebook* book = opened->GetNotebook();
                wxAuiTabCtrl* strip = nullptr;
                int index = -1;
                // An AUI notebook can have more than one tab strip, so the strip and the index
                // within it are looked up; that index need not be the page's own number.
                ASSERT_TRUE(book->FindTab(book->GetPage(size_t(c.page)), &strip, &index));
                // Painted first, so that the tab's rectangle read below is where the tab really is
                // on the screen.
                ASSERT_TRUE(testsupport::WaitPainted(opened));
                const wxRect r = strip->GetPage(size_t(index)).rect;
                const wxPoint at = strip->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
                Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
                ASSERT_TRUE(PumpUntil([&] { return book->GetSelection() == c.page; })) << "the tab click missed";
            }
            ASSERT_TRUE(testsupport::WaitPainted(opened));
            // The window manager has given it its first size.
            ASSERT_TRUE(PumpUntil([&] { return opened->GetSize() == opened->GetMinSize(); }));
            const wxSize first = opened->GetSize();
            // Taken together with the first size, once the window has settled; both are what the
            // way back to 100 % is compared with.
            const int spinWidth = opened->GetAgeSpin(0)->GetSize().x;

            ScaleWithOptions(main, 100, 150);
            // A quarter wider is enough here: from 650 the width has to pass 812, while the full
            // 1.5 would be 975. The exact factor is not asked for, as the window also has to fit
            // the work area.
            ASSERT_TRUE(PumpUntil([&] { return opened->GetSize().x > first.x * 5 / 4; }))
                << "at 150 % it stayed " << opened->GetSize().x << " wide";
            if (c.hideAtLargerScale) {
                opened->Hide();
                ASSERT_TRUE(PumpUntil([&] { return !opened->IsShownOnScreen(); }));
                opened->Show();
                ASSERT_TRUE(PumpUntil([&] { return opened->IsShownOnScreen(); }));
            }
            ASSERT_TRUE(testsupport::WaitPainted(opened));
            LayoutRect frame;
            // The frame includes the window manager's border and title and can lag behind a change
            // of size, so the wait goes on until it is at least as wide as the window itself.
            ASSERT_TRUE(PumpUntil([&] {
                return platform::FrameRect(opened->GetHandle(), frame.x, frame.y, frame.width, frame.height) &&
                       frame.width >= opened->GetSize().x;
            }));
            // The monitor is chosen by the middle of the frame, and its work area, not the whole
            // screen, is the limit.
            const auto monitor = platform::MonitorNearest({frame.x + frame.width / 2, frame.y + frame.height / 2});
            ASSERT_TRUE(monitor);
            const LayoutRect area{monitor->workArea.x, monitor->workArea.y, monitor->workArea.width,
                                  monitor->workArea.height};
            EXPECT_TRUE(FrameFitsArea(frame, area))
                << "at 150 % its frame " << frame.width << "x" << frame.height << " at " << frame.x << ","
                << frame.y << " leaves the work area " << area.width << "x" << area.height << " at " << area.x << ","
                << area.y;
            // Gives names such as "en-page3-shown-again-light", so no case overwrites the picture
            // of another.
            const std::string look = std::string(language) + "-page" + std::to_string(c.page) +
                                     (c.hideAtLargerScale ? "-shown-again" : "") + (GetParam() ? "-dark" : "-light");
            opened->Raise();
            ASSERT_TRUE(testsupport::WaitPainted(opened));
            kittest::Capture(kittest::ScreenRectOf(opened)).Save("cleanup-wizard-scaled-to-150-" + look);

            ScaleWithOptions(main, 150, 100);
            const auto near = [&] {
                const wxSize now = opened->GetSize();
                // Up to 2 pixels either way are accepted in each direction; the width of the spin
                // control below has to match exactly.
                return std::abs(now.x - first.x) <= 2 && std::abs(now.y - first.y) <= 2;
            };
            EXPECT_TRUE(PumpUntil(near, 5s)) << "opened " << first.x << "x" << first.y << ", back at 100 % "
                                              << opened->GetSize().x << "x" << opened->GetSize().y;
            // Its controls too (a spin control once kept the larger scale's digits' width).
            EXPECT_TRUE(PumpUntil([&] { return opened->GetAgeSpin(0)->GetSize().x == spinWidth; }, 5s))
                << "the age spin control opened " << spinWidth << " wide, back at 100 % "
                << opened->GetAgeSpin(0)->GetSize().x;
            opened->Raise();
            ASSERT_TRUE(testsupport::WaitPainted(opened));
            kittest::Capture(kittest::ScreenRectOf(opened)).Save("cleanup-wizard-scaled-back-to-100-" + look);
            ASSERT_TRUE(ClosedByItsCloseBox(opened));
        }
        testsupport::DestroyAndWait(main);
    }
    SetLiveOptions(nullptr);
    SetInterfaceFontScale(0);
}

// What of the page on view the user sees without scrolling: its client
// area, cut by the notebook's, the dialog's and the work area.
wxRect SeenOfPage(CleanupWizard& wizard)
{
    FluentNotebook* book = wizard.GetNotebook();
    wxWindow* page = book->GetPage(size_t(book->GetSelection()));
    wxRect seen(page->ClientToScreen(wxPoint()), page->GetClientSize());
    seen.Intersect(wxRect(book->ClientToScreen(wxPoint()), book->GetClientSize()));
    seen.Intersect(wxRect(wizard.ClientToScreen(wxPoint()), wizard.GetClientSize()));
    // The monitor is looked up at the middle of what is left after the cuts above. If none is
    // found, the cut by the work area is left out and the rest still holds.
    const auto monitor = platform::MonitorNearest({seen.x + seen.width / 2, seen.y + seen.height / 2});
    if (monitor)
        seen.Intersect(wxRect(monitor->workArea.x, monitor->workArea.y, monitor->workArea.width,
                              monitor->workArea.height));
    return seen;
}

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

// A part of a picture's name: the words of `what` joined by "-", signs left out.
wxString ShotPart(const wxString& what)
{
    // Letters and digits are kept, and a space becomes "-" unless one was just written: "the size
    // one up by its + button" gives "the-size-one-up-by-its-button", with a single dash where the
    // plus sign was.
    wxString part;
    for (const wxUniChar c : what)
        if (wxIsalnum(c))
            part << c;
        else if (c == ' ' && !part.EndsWith("-"))
            part << '-';
    return part;
}

// A click at a point of the screen, as the mouse gives it.
void ClickAtScreen(const wxPoint& at)
{
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
}

// The wheel turned over the page's settings until `control` lies wholly in
// what they show, as the user scrolls to it.
void WheelIntoView(CleanupWizard& wizard, int page, wxWindow* control)
{
    wxScrolledWindow* settings = wizard.GetSettings(page);
    // The whole control has to be inside, so one taller or wider than the visible settings can
    // never satisfy this and ends in the failure below.
    const auto inView = [&] {
        const wxRect shown(settings->ClientToScreen(wxPoint()), settings->GetClientSize());
        return shown.Contains(control->GetScreenRect());
    };
    const wxPoint over = settings->ClientToScreen(wxPoint(settings->GetClientSize().x / 2, 10));
    ASSERT_TRUE(PumpUntil([&] {
        if (inView())
            return true;
        // Button 5 is the wheel turned down one notch on X11, and it goes to the window under the
        // pointer. The settings move down only, so a control above the visible part is not found.
        Xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y), "click", "5"});
        // A short wait after each notch lets the scrolling take effect, so the next one is not
        // sent when the control is already in view.
        return PumpUntil(inView, 300ms);
    })) << "the settings never scrolled to " << control->GetLabel();
}

// At 150 % on a laptop screen, in German, what acts on a page (Preview and
// Delete..., Compact database) and the page's status line stay in view
// whatever room its settings need: only the settings scroll. Opened from the
// File menu; each page when shown, after changes of its settings (the status
// line then takes two lines), after Preview or Compact, after hiding and
// showing the window.
TEST_P(CleanUpWizardTest, ActionsStayInViewAt150OnALaptopScreen)
{
    // The positions depend on the size of the screen. On any other screen the test is run again on
    // a display of 1366 by 768, and this run ends there.
    if (wxGetDisplaySize() != wxSize(1366, 768)) {
        testsupport::RunThisTestOnOwnScreen(1366, 768);
        return;
    }
    for (int i = 0; i < 6; ++i)
        Add(wxString::Format("clip %d", i), i % 2 ? 1 : 5, i % 3 ? "mail" : "editor", 0, 30);
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    std::unique_ptr<wxLocale> german;
    ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    LiveOptions live;
    SetLiveOptions(&live);
    auto* main = ShowMainWindow("de", 1.5);
    ASSERT_TRUE(main);
    ChooseFromMenu(main->GetMenuBar(), framecmd::CleanupWizard);
    ASSERT_TRUE(PumpUntil([&] { return CleanupWizard::Current() != nullptr; })) << "no wizard came";
    // The reference holds until the wizard is closed at the end of the test; hiding it in between
    // does not destroy it.
    CleanupWizard& opened = *CleanupWizard::Current();
    ASSERT_TRUE(PumpUntil([&] { return opened.IsShownOnScreen() && !opened.IsWorking(); }));
    ASSERT_TRUE(testsupport::WaitPainted(&opened));

    const auto click = [](wxWindow* control) {
        ClickAtScreen(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    };
    const auto clickTab = [&](int page) {
        FluentNotebook* book = opened.GetNotebook();
        wxAuiTabCtrl* strip = nullptr;
        int index = -1;
        ASSERT_TRUE(book->FindTab(book->GetPage(size_t(page)), &strip, &index));
        const wxRect r = strip->GetPage(size_t(index)).rect;
        ClickAtScreen(strip->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        ASSERT_TRUE(PumpUntil([&] { return book->GetSelection() == page; })) << "the tab click missed";
    };
    // Looked up after German has been installed, so it is the translated text that the labels are
    // compared with.
    const wxString changed = _("Settings changed. Click Preview to update the results.");
    const auto settingsChanged = [&](int page) {
        // Only the part before the first full stop is compared, as the line may be wrapped over
        // two lines further on.
        EXPECT_TRUE(PumpUntil([&] { return opened.GetResultText(page)->GetLabel().Contains(changed.BeforeFirst('.')); }))
            << opened.GetResultText(page)->GetLabel();
    };
    const auto pressAndWait = [&](wxButton* button) {
        click(button);
        // The press shows in the button going off or in work running. Quick work can be over
        // before either is seen, so after 5 seconds a status line with some text is accepted as
        // well.
        ASSERT_TRUE(PumpUntil([&] { return !button->IsEnabled() || opened.IsWorking(); }, 5s) ||
                    opened.GetResultText(opened.GetNotebook()->GetSelection())->GetLabel() != wxString())
            << button->GetLabel() << " was not pressed";
        ASSERT_TRUE(PumpUntil([&] { return !opened.IsWorking(); }, 30s));
    };
    const auto hiddenAndShown = [&] {
        opened.Hide();
        ASSERT_TRUE(PumpUntil([&] { return !opened.IsShownOnScreen(); }));
        opened.Show();
        ASSERT_TRUE(PumpUntil([&] { return opened.IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(&opened));
    };
    struct Moment
    {
        const char* what;
        int page;
        // Brings the wizard to the moment to be checked. The steps run in order on one window, so
        // each starts from the settings, the scroll position and the page that the one before
        // left.
        std::function<void()> bring;
    };
    const Moment moments[] = {
        {"opened", CleanupWizard::ByCriteria, [] {}},
        {"a format turned on", CleanupWizard::ByCriteria,
         [&] {
             click(opened.GetFormatBox(0));
             ASSERT_TRUE(PumpUntil([&] { return opened.GetFormatBox(0)->GetValue(); }));
             settingsChanged(CleanupWizard::ByCriteria);
         }},
        {"the size one up by its + button", CleanupWizard::ByCriteria,
         [&] {
             wxSpinCtrl* size = opened.GetLargeSpin();
             WheelIntoView(opened, CleanupWizard::ByCriteria, size);
             const int before = size->GetValue();
             const wxRect r = size->GetScreenRect();
             // The + button is at the right end and is taken to be as wide as the control is high,
             // so the click goes half a height in from the edge: 17 pixels for a height of 34.
             ClickAtScreen(wxPoint(r.GetRight() - r.height / 2, r.y + r.height / 2));
             ASSERT_TRUE(PumpUntil([&] { return size->GetValue() == before + 1; })) << size->GetValue();
             settingsChanged(CleanupWizard::ByCriteria);
         }},
        {"the age turned off", CleanupWizard::ByCriteria,
         [&] {
             WheelIntoView(opened, CleanupWizard::ByCriteria, opened.GetAgeBox(0));
             click(opened.GetAgeBox(0));
             ASSERT_TRUE(PumpUntil([&] { return !opened.GetAgeBox(0)->GetValue(); }));
             settingsChanged(CleanupWizard::ByCriteria);
         }},
        {"previewed", CleanupWizard::ByCriteria,
         [&] { pressAndWait(opened.GetPreviewButton(CleanupWizard::ByCriteria)); }},
        {"hidden and shown", CleanupWizard::ByCriteria,
         hiddenAndShown},
        {"its tab clicked", CleanupWizard::ByApplication, [&] { clickTab(CleanupWizard::ByApplication); }},
        {"an application checked", CleanupWizard::ByApplication,
         [&] {
             wxCheckListBox* apps = opened.GetApplicationList();
             WheelIntoView(opened, CleanupWizard::ByApplication, apps);
             // The first row's box, at the list's left.
             const wxRect r = apps->GetScreenRect();
             const int line = apps->GetCharHeight();
             // The point is reckoned from the height of a character: with 20 pixels it lies 15
             // from the left edge and 14 below the top, inside the first row's box.
             ClickAtScreen(wxPoint(r.x + line * 3 / 4, r.y + line / 2 + 4));
             ASSERT_TRUE(PumpUntil([&] { return apps->IsChecked(0); })) << "the first application stayed unchecked";
             settingsChanged(CleanupWizard::ByApplication);
         }},
        {"previewed", CleanupWizard::ByApplication,
         [&] { pressAndWait(opened.GetPreviewButton(CleanupWizard::ByApplication)); }},
        {"its tab clicked", CleanupWizard::Duplicates, [&] { clickTab(CleanupWizard::Duplicates); }},
        {"previewed", CleanupWizard::Duplicates,
         [&] { pressAndWait(opened.GetPreviewButton(CleanupWizard::Duplicates)); }},
        {"its tab clicked", CleanupWizard::Compact, [&] { clickTab(CleanupWizard::Compact); }},
        {"compacted", CleanupWizard::Compact,
         [&] {
             pressAndWait(opened.GetCompactButton());
             // The sizes in the result follow a colon, so the colon tells it from a status line
             // without a result.
             ASSERT_TRUE(PumpUntil([&] { return opened.GetResultText(CleanupWizard::Compact)->GetLabel().Contains(":"); }));
         }},
        {"hidden and shown", CleanupWizard::Compact,
         hiddenAndShown},
    };
    int n = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(std::string("page ") + std::to_string(m.page) + ", " + m.what);
        m.bring();
        ASSERT_EQ(opened.GetNotebook()->GetSelection(), m.page);
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(testsupport::WaitPainted(&opened));
        // Measured anew for each moment, as the status line can change its height and so move the
        // limits of the page.
        const wxRect seen = SeenOfPage(opened);
        // What must stay in view: the status line on every page, with the one button of the
        // compact page or with Preview and Delete on the others.
        std::vector<wxWindow*> actions = {opened.GetResultText(m.page)};
        if (m.page == CleanupWizard::Compact)
            actions.push_back(opened.GetCompactButton());
        else
            actions.insert(actions.end(), {opened.GetPreviewButton(m.page), opened.GetDeleteButton(m.page)});
        for (wxWindow* w : actions)
            EXPECT_TRUE(seen.Contains(w->GetScreenRect()))
                << "\"" << w->GetLabel() << "\" " << Describe(w->GetScreenRect()) << " outside what the page shows, "
                << Describe(seen) << "; window " << Describe(opened.GetRect());
        // The status line shows its every line.
        for (const platform::DrawnText& d : platform::DrawnTextsIn(opened.GetResultText(m.page)->GetHandle(), {}))
            EXPECT_LE(d.height, d.box.height) << d.text;
        LayoutRect frame;
        ASSERT_TRUE(platform::FrameRect(opened.GetHandle(), frame.x, frame.y, frame.width, frame.height));
        EXPECT_TRUE(FrameFitsArea(frame, {0, 0, 1366, 768}))
            << "frame " << frame.width << "x" << frame.height << " at " << frame.x << "," << frame.y;
        // The number in front keeps the pictures in the order of the steps and tells apart moments
        // with the same words, as in "01-page0-opened-light".
        kittest::Capture({frame.x, frame.y, frame.width, frame.height})
            .Save(wxString::Format("cleanup-wizard-de-150-1366x768-%02d-page%d-%s%s", ++n, m.page,
                                   ShotPart(m.what), GetParam() ? "-dark" : "-light"));
    }
    ASSERT_TRUE(ClosedByItsCloseBox(&opened));
    testsupport::DestroyAndWait(main);
    SetLiveOptions(nullptr);
    SetInterfaceFontScale(0);
}

// Pages switched faster than the toolkit draws a frame (keys held, or the
// program choosing a page after the user did), and Preview pressed at once:
// the notebook redraws the window there and then, and a page shown since the
// last frame has no size yet to be drawn with. From each page to each
// other, and after hiding and showing.
TEST_P(CleanUpWizardTest, PagesSwitchedWithinOneFrameAreDrawnWithTheirSizes)
{
    for (int i = 0; i < 6; ++i)
        Add(wxString::Format("clip %d", i), 1, i % 2 ? "editor" : "terminal");
    Open();
    FluentNotebook* book = wizard->GetNotebook();
    const int pages = int(book->GetPageCount());
    for (const bool hideFirst : {false, true}) {
        if (hideFirst) {
            wizard->Hide();
            ASSERT_TRUE(testsupport::Settle());
            wizard->Show();
            ASSERT_TRUE(PumpUntil([&] { return wizard->IsShownOnScreen(); }));
        }
        for (int from = 0; from < pages; ++from) {
            for (int to = 0; to < pages; ++to) {
                if (to == from)
                    continue;
                // The starting page is shown and drawn before the capture begins, so messages
                // caused by this step do not count against the switch under test.
                book->SetSelection(size_t(from));
                ASSERT_TRUE(testsupport::Settle());
                testsupport::StderrCapture err;
                // A page that is neither the start nor the goal. With four pages, from 0 to 1 it
                // is 2; from 1 to 0 the next page would be the start itself, so it is the one
                // after, again 2. It takes at least three pages.
                const int via = (to + 1) % pages == from ? (to + 2) % pages : (to + 1) % pages;
                // Nothing handles events between the two selections, so the page in between is
                // never drawn and the goal is chosen within the same frame.
                book->SetSelection(size_t(via));
                book->SetSelection(size_t(to));
                // Preview at once: the status line it shows resizes the notebook.
                if (to < 3)
                    wizard->Preview(to);
                ASSERT_TRUE(Idle());
                ASSERT_TRUE(testsupport::WaitPainted(wizard));
                EXPECT_EQ(int(book->GetSelection()), to);
                // Lines that are not toolkit warnings are filtered out for the verdict, but the
                // failure message prints all that was captured.
                EXPECT_TRUE(testsupport::ToolkitWarningLines(err.Text()).empty())
                    << (hideFirst ? "after hiding and showing, " : "") << "from page " << from << " via " << via
                    << " to " << to << ":\n"
                    << err.Text();
            }
        }
    }
}

} // namespace

// Every test above runs twice, with the names ending in "Light" and "Dark"; GetParam gives the
// same value to the picture names.
INSTANTIATE_TEST_SUITE_P(Theme, CleanUpWizardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

