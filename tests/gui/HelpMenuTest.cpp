// The Help menu's windows as the running main window opens them: What's
// new from the menu and by itself after an upgrade, and the about box; each
// closes on Escape typed at it and is photographed light and dark. The
// tutorial is walked with the mouse to its second practice page, where the
// quick-copy hotkeys come from another client.

#include "gui/ThemedConfigTest.h"
#include "gui/KitShots.h"

#include "core/history/MyDataProvider.h"
#include "core/util/Version.h"
#include "core/shell/FrameCommands.h"
#include "core/program/Languages.h"
#include "core/program/ShellPaths.h"
#include "help/AboutDlg.h"
#include "help/FirstRunWizard.h"
#include "history/CHFrame.h"
#include "help/WhatsNewDlg.h"
#include "kit/FluentToggle.h"
#include "platform/ScreenCapture.h"
#include "shell/MainFrame.h"
#include "gui/HistoryTestClips.h"
#include "gui/MessageBoxWatch.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"
#include "support/Process.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

void CollectLabels(wxWindow* root, std::vector<wxString>& labels)
{
    for (wxWindow* child : root->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            labels.push_back(text->GetLabel());
        CollectLabels(child, labels);
    }
}

std::vector<wxString> Labels(wxWindow* root)
{
    std::vector<wxString> labels;
    CollectLabels(root, labels);
    return labels;
}

// A left click in the middle of the window, through the display.
void Click(wxWindow* w)
{
    const wxRect r = w->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
}

// Keys as another program sends them.
void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

MyWizard* OpenWizard()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* wizard = dynamic_cast<MyWizard*>(w); wizard && wizard->IsShown())
            return wizard;
    return nullptr;
}

class HelpMenuTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        g_programFolder = wxString::FromUTF8(m_dir.Path()) + "/";
        g_dataFolder = g_programFolder;
        m_cfg->Write("/Options/ConfigOK", 1);
        m_cfg->Write("/Options/Localization/LanguageStr", "en");
        m_cfg->Write("/Stat/Wizard", 1);
    }
    void TearDown() override
    {
        if (frame)
            testsupport::DestroyAndWait(frame);
        ThemedConfigTest::TearDown();
    }
    bool Dark() const { return GetParam(); }

    void OpenMainWindow()
    {
        static TestClock still(1000000);
        frame = new MainFrame(still);
        ASSERT_TRUE(frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxPoint(20, 20), wxSize(450, 600),
                                  wxDEFAULT_FRAME_STYLE, false, false));
        frame->Show();
        frame->Raise();
        // In front, as when its menu is used (after an upgrade the dialog
        // that follows by itself is in front instead).
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return frame->IsShownOnScreen() && (frame->IsActive() || dynamic_cast<WhatsNewDlg*>(wxGetActiveWindow()));
        }));
    }

    // Waits, from inside the loop that runs it, for the modal dialog of type
    // T to be shown and painted, runs `look` on it, then types Escape at it.
    // `start` opens it (a menu command) or nothing when it opens by itself.
    // Returns the dialog's return code.
    template <typename T>
    int RunDialog(const std::function<void()>& start, const std::function<void(T*)>& look)
    {
        bool seen = false, closedByEscape = false;
        int code = 0;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<T*>(w);
                if (!dlg || !dlg->IsModal() || !dlg->IsShownOnScreen())
                    continue;
                driver.Stop();
                seen = true;
                dlg->Raise();
                EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->IsActive(); })) << "the dialog never got the focus";
                testsupport::WaitPainted(dlg);
                testsupport::Settle();
                look(dlg);
                wxUIActionSimulator().Char(WXK_ESCAPE);
                closedByEscape = testsupport::PumpUntil([&] { return !dlg->IsModal(); }, 5s);
                if (!closedByEscape)
                    dlg->EndModal(wxID_OK); // lets the test go on
                code = dlg->GetReturnCode();
                return;
            }
        });
        driver.Start(50);
        if (start)
            start();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return seen && !driver.IsRunning(); }, 20s)) << "no dialog came";
        EXPECT_TRUE(closedByEscape) << "Escape did not close the dialog";
        return code;
    }

    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        ev.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(ev);
    }

    void Shoot(wxWindow* w, const char* name)
    {
        const wxRect r = w->GetScreenRect();
        const auto rgb = platform::CaptureScreen({r.x, r.y, r.width, r.height});
        ASSERT_EQ(rgb.size(), std::size_t(r.width) * r.height * 3);
        EXPECT_TRUE(testsupport::SaveScreenshot(wxString(name) + "-" + testsupport::ThemeName(Dark()), rgb, r.width,
                                                r.height));
    }

    // Blank height below the page's last line (its link) to the page's end.
    static int BlankBelowContent(WhatsNewDlg* dlg)
    {
        auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(wxWindow::FindWindowByName("hyperlink", dlg));
        EXPECT_TRUE(link);
        if (!link)
            return -1;
        wxWindow* page = link->GetParent();
        return page->GetClientSize().y - page->ScreenToClient(link->GetScreenRect().GetBottomLeft()).y;
    }

    MainFrame* frame = nullptr;
};

// A fresh install claims no update; after an upgrade the dialog comes by
// itself and says so. Either way it is as tall as its content and Escape
// closes it.
TEST_P(HelpMenuTest, WhatsNewFitsItsContentClosesOnEscapeAndClaimsOnlyARealUpdate)
{
    for (const bool upgraded : {false, true}) {
        SCOPED_TRACE(upgraded ? "after an upgrade" : "fresh install");
        if (frame) {
            testsupport::DestroyAndWait(frame);
            frame = nullptr;
        }
        if (upgraded)
            m_cfg->Write("/updates/version", kVersionNumber - 0.5);
        else
            m_cfg->DeleteEntry("/updates/version");
        const int code = RunDialog<WhatsNewDlg>(
            [&] {
                OpenMainWindow(); // after an upgrade the dialog follows by itself
                if (!upgraded)
                    Command(framecmd::WhatsNew);
            },
            [&](WhatsNewDlg* dlg) {
                const auto labels = Labels(dlg);
                EXPECT_EQ(std::count(labels.begin(), labels.end(), "KESTRIVON UPDATED"), upgraded ? 1 : 0);
                // The page's own bottom padding, and no band of blank below it.
                EXPECT_LE(BlankBelowContent(dlg), 24 + 8);
                if (!upgraded)
                    Shoot(dlg, "whats-new-menu");
            });
        EXPECT_EQ(code, wxID_CANCEL) << "closing with Escape applies nothing";
    }
}

// Continue after switching image retention on from the Help menu's What's
// new: the question comes only when images would be deleted, and Escape at
// it keeps everything as it was.
TEST_P(HelpMenuTest, WhatsNewAsksOnlyWhenImagesWouldGoAndEscapeKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
    ASSERT_TRUE(history && history->IsDatabaseOpen());
    const wxString key = history->GetConfigPath() + "/ImageRetentionDays";
    const struct Case
    {
        const char* what;
        bool oldImage;
        bool asked, closed;
        long written;
    } cases[] = {
        {"no image in the history", false, false, true, 30},
        {"an unstarred image of 40 days ago", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_cfg->DeleteEntry(key);
        if (c.oldImage) {
            DuplicateList none(0, history->GetProvider());
            ASSERT_GT(history->GetProvider()->AddNewLogEntry(historytest::TextClip("a picture"), &none, false), 0);
            history->GetProvider()->GetDatabase()->ExecuteUpdate(
                "UPDATE log SET type = 5, created = datetime('now', 'localtime', '-40 days') "
                "WHERE id = (SELECT max(id) FROM log)");
        }
        std::unique_ptr<kittest::BoxWatch> question;
        bool seen = false, closed = false;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            WhatsNewDlg* dlg = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<WhatsNewDlg*>(w); d && d->IsModal() && d->IsShownOnScreen())
                    dlg = d;
            if (!dlg)
                return;
            driver.Stop();
            seen = true;
            dlg->Raise();
            EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->IsActive(); }));
            testsupport::WaitPainted(dlg);
            Click(dlg->RetentionToggle());
            EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->RetentionDays()->IsEnabled(); }));
            question = std::make_unique<kittest::BoxWatch>(
                std::string("whats-new-image-question-") + testsupport::ThemeName(Dark()),
                kittest::TypeKey{WXK_ESCAPE});
            Click(wxWindow::FindWindowByName("WhatsNewContinue", dlg));
            // Either Continue ended the dialog, or a question came and went.
            EXPECT_TRUE(testsupport::PumpUntil(
                [&] { return !dlg->IsModal() || (!question->seen.title.empty() && !question->IsRunning()); }, 20s));
            closed = !dlg->IsModal();
            if (!closed)
                dlg->EndModal(wxID_CANCEL);
        });
        driver.Start(50);
        Command(framecmd::WhatsNew);
        ASSERT_TRUE(seen) << "What's new did not open";
        EXPECT_EQ(!question->seen.title.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(question->seen.title, "Image retention");
            EXPECT_TRUE(question->seen.hadKeyboard);
            EXPECT_FALSE(question->seen.keyLeftItOpen) << "Escape did not close the question";
        }
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(m_cfg->ReadLong(key, 0), c.written);
    }
}

// After No to the image question the dialog keeps the keyboard: Escape
// closes it at once, whichever way the question was declined, and nothing
// is stored.
TEST_P(HelpMenuTest, WhatsNewClosesOnEscapeAfterTheImageQuestionIsDeclined)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
    ASSERT_TRUE(history && history->IsDatabaseOpen());
    const wxString key = history->GetConfigPath() + "/ImageRetentionDays";
    DuplicateList none(0, history->GetProvider());
    ASSERT_GT(history->GetProvider()->AddNewLogEntry(historytest::TextClip("a picture"), &none, false), 0);
    history->GetProvider()->GetDatabase()->ExecuteUpdate(
        "UPDATE log SET type = 5, created = datetime('now', 'localtime', '-40 days') "
        "WHERE id = (SELECT max(id) FROM log)");
    const struct Case
    {
        const char* what;
        bool escapeAtQuestion;
    } cases[] = {{"No chosen", false}, {"Escape at the question", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_cfg->DeleteEntry(key);
        std::unique_ptr<kittest::BoxWatch> question;
        bool seen = false, declined = false, closedByEscape = false;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            WhatsNewDlg* dlg = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<WhatsNewDlg*>(w); d && d->IsModal() && d->IsShownOnScreen())
                    dlg = d;
            if (!dlg)
                return;
            driver.Stop();
            seen = true;
            dlg->Raise();
            EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->IsActive(); }));
            testsupport::WaitPainted(dlg);
            Click(dlg->RetentionToggle());
            EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->RetentionDays()->IsEnabled(); }));
            question = c.escapeAtQuestion ? std::make_unique<kittest::BoxWatch>("", kittest::TypeKey{WXK_ESCAPE})
                                          : std::make_unique<kittest::BoxWatch>("", wxID_NO);
            Click(wxWindow::FindWindowByName("WhatsNewContinue", dlg));
            declined = testsupport::PumpUntil(
                [&] { return dlg->IsModal() && !question->seen.title.empty() && !question->IsRunning(); }, 20s);
            if (declined) {
                EXPECT_TRUE(testsupport::PumpUntil([&] { return dlg->IsActive(); }));
                wxUIActionSimulator().Char(WXK_ESCAPE);
                closedByEscape = testsupport::PumpUntil([&] { return !dlg->IsModal(); }, 5s);
            }
            if (dlg->IsModal())
                dlg->EndModal(wxID_CANCEL);
        });
        driver.Start(50);
        Command(framecmd::WhatsNew);
        ASSERT_TRUE(seen) << "What's new did not open";
        ASSERT_TRUE(declined) << "no image question came, or it closed the dialog";
        EXPECT_TRUE(closedByEscape) << "Escape did not close What's new after the question";
        EXPECT_EQ(m_cfg->ReadLong(key, 0), 0);
    }
}

// Escape at the tutorial asks whether to close it; Escape at that question
// (No is its default) keeps the tutorial open.
TEST_P(HelpMenuTest, TutorialStaysOpenWhenItsCloseQuestionIsEscaped)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    Command(framecmd::RunTutorial);
    MyWizard* wizard = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        wizard = OpenWizard();
        return wizard && wizard->IsActive();
    }));
    testsupport::WaitPainted(wizard);
    kittest::BoxWatch question(std::string("first-run-wizard-close-question-") + testsupport::ThemeName(Dark()),
                               kittest::TypeKey{WXK_ESCAPE});
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !question.seen.title.empty() && !question.IsRunning(); }, 20s))
        << "no question came, or it stayed";
    EXPECT_TRUE(question.seen.hadKeyboard);
    EXPECT_FALSE(question.seen.keyLeftItOpen) << "Escape did not close the question";
    testsupport::Settle();
    EXPECT_EQ(OpenWizard(), wizard) << "the tutorial closed";
}

TEST_P(HelpMenuTest, AboutNamesOneYearWhileTheYearIsTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    RunDialog<AboutDlg>([this] { Command(framecmd::About); },
                        [&](AboutDlg* dlg) {
                            wxString rights;
                            for (const wxString& l : Labels(dlg))
                                if (l.StartsWith(wxString::FromUTF8("\u00a9")))
                                    rights = l;
                            const int year = wxDateTime::Now().GetYear();
                            const std::string expected =
                                "\u00a9 2026" + (year > 2026 ? "-" + std::to_string(year) : std::string()) +
                                " The Kestrivon developers";
                            EXPECT_EQ(rights.utf8_string(), expected);
                            Shoot(dlg, "about-menu");
                        });
}

// The second practice page as a new user meets it: the page's own sample
// clips in the history, the caret in the practice box, the default
// previous/next hotkeys (Ctrl+Shift+Up/Down) pressed by another client.
// Each copies its clip and pastes it at the caret once the keys are up; the
// box keeps the keyboard for the next one.
TEST_P(HelpMenuTest, TutorialQuickCopyHotkeysPasteIntoThePracticeBox)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
    ASSERT_TRUE(history && history->IsDatabaseOpen());
    Command(framecmd::RunTutorial);
    MyWizard* wizard = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        wizard = OpenWizard();
        return wizard && wizard->IsActive();
    }));
    testsupport::WaitPainted(wizard);
    auto next = [&](help::WizardPage to) {
        Click(wizard->NextButton());
        ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->CurrentPageKind() == to; }))
            << "still on page " << int(wizard->CurrentPageKind());
        testsupport::WaitPainted(wizard);
    };
    ASSERT_NO_FATAL_FAILURE(next(help::WizardPage::HotKey1));
    ASSERT_NO_FATAL_FAILURE(next(help::WizardPage::HowItWorks));
    ASSERT_NO_FATAL_FAILURE(next(help::WizardPage::Practice1));

    kittest::BoxWatch done("", wxID_OK);
    Click(wizard->CopySamplesButton());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !done.seen.title.empty(); }, 15s)) << "no completion message";
    // Stored: the newest clip is the last sample, where the steps start.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return history->GetProvider()->GetDescriptionById(int(history->QuickPasteId())) == "Last copied clip";
    }, 10s));
    Click(wizard->UnderstoodBox());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->NextButton()->IsEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(next(help::WizardPage::HotKey2));
    ASSERT_NO_FATAL_FAILURE(next(help::WizardPage::Practice2));

    auto* box = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(MyWizard::ID_PRACTICE_TEXT2));
    ASSERT_TRUE(box);
    Click(box);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == box; }));

    const struct
    {
        const char* keys;
        const char* pasted;
    } steps[] = {
        {"ctrl+shift+Up", "You've seen how easy it is to paste text from the clipboard history!"},
        {"ctrl+shift+Down", "Last copied clip"},
    };
    wxString expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        expected += step.pasted;
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", step.keys}));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return box->GetValue() == expected; }, 10s))
            << "the box holds \"" << box->GetValue() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), box) << "the practice box lost the keyboard";
    }
    EXPECT_EQ(box->GetInsertionPoint(), box->GetLastPosition()) << "the caret is not after the pasted text";

    testsupport::Settle();
    testsupport::WaitPainted(wizard);
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(wizard));
    shot.Save(wxString("first-run-wizard-practice-2-pasted-") + testsupport::ThemeName(Dark()));
    // The pasted line is drawn in the box: its text colour differs from the
    // box's own background.
    const platform::ScreenRect inside = kittest::ScreenRectOf(box, -4);
    const ThemeColour base = shot.At(inside.x + inside.width - 2, inside.y + inside.height - 2);
    EXPECT_GT(shot.CountOther(inside, base), 50) << "no text in the box";
}

// "Copy sample clips" on the first practice page of the running program:
// each of the six samples becomes a clip of its own in the history, in
// order, also when the capture waits longer before it reads the clipboard
// than the samples used to be apart (the option's delay, or a loaded
// machine), and again after the window was hidden and shown. In German the
// samples are German.
TEST_P(HelpMenuTest, TutorialSampleClipsEachBecomeAClipOfTheirOwn)
{
    if (Dark())
        GTEST_SKIP() << "the history does not depend on the theme";
    const struct
    {
        const char* what;
        int catchSleepMs;
        bool hiddenFirst;
        bool german = false;
    } cases[] = {
        {"the default capture delay", 20, false},
        {"a capture delay longer than the old 500 ms spacing", 700, false},
        {"a long delay after hiding and showing the window", 700, true},
        {"in German", 20, false, true},
    };
    const char* const german[] = {"Beispiel für Clip Nr. 1",
                                  "Zweiter Clip",
                                  "Dies ist ein sehr …\nsehr\nsehr …\n… langer Clip über mehrere Zeilen.",
                                  "Noch ein Beispieltext zum Üben",
                                  "Sie haben gesehen, wie leicht sich Text aus dem Zwischenablage-Verlauf einfügen "
                                  "lässt!",
                                  "Zuletzt kopierter Clip"};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_cfg->Write("/Options/CatchSleep", c.catchSleepMs);
        // A history of its own: the samples of the case before would be
        // repeats here, which are not stored again.
        m_cfg->Write("/Tab/1/type", 1);
        m_cfg->Write("/Tab/1/DBPath", wxString::FromUTF8(m_dir.File("samples" + std::to_string(++n) + ".db")));
        std::unique_ptr<wxLocale> language;
        if (c.german) {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(language, wxLANGUAGE_GERMAN));
        }
        ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_TRUE(history && history->IsDatabaseOpen());
        if (c.hiddenFirst) {
            frame->ToggleMainWindow();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }));
            frame->ToggleMainWindow();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        }
        wxSQLite3::Database* db = history->GetProvider()->GetDatabase();
        // The store writes on a thread of its own: a read that meets its
        // lock is tried again.
        int before = -1;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            try {
                before = db->ExecuteScalar("SELECT ifnull(max(id), 0) FROM log;");
            } catch (const wxSQLite3::Exception&) {
            }
            return before >= 0;
        }));
        Command(framecmd::RunTutorial);
        MyWizard* wizard = nullptr;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            wizard = OpenWizard();
            return wizard && wizard->IsActive();
        }));
        testsupport::WaitPainted(wizard);
        for (const help::WizardPage to :
             {help::WizardPage::HotKey1, help::WizardPage::HowItWorks, help::WizardPage::Practice1}) {
            Click(wizard->NextButton());
            ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->CurrentPageKind() == to; }));
            testsupport::WaitPainted(wizard);
        }
        {
            kittest::BoxWatch done("", wxID_OK, 40s);
            Click(wizard->CopySamplesButton());
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !done.seen.title.empty(); }, 40s))
                << "no completion message";
        }
        // What the history holds once the last capture is stored.
        std::vector<wxString> expected;
        for (size_t i = 0; i < help::SampleClips().size(); ++i) {
            MCContentData clip;
            clip.AddTextFormat(wxString::FromUTF8(c.german ? german[i] : help::SampleClips()[i]));
            clip.DetermineType();
            clip.MakeDescription();
            expected.push_back(clip.description);
        }
        std::vector<wxString> stored;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            stored.clear();
            try {
                auto rows = db->ExecuteQuery(
                    wxString::Format("SELECT description FROM log WHERE id > %d ORDER BY id;", before));
                while (rows.NextRow())
                    stored.push_back(rows.GetString(0));
            } catch (const wxSQLite3::Exception&) {
                return false;
            }
            return stored.size() >= expected.size() && stored.back() == expected.back();
        }, 10s)) << stored.size() << " clips";
        EXPECT_EQ(stored, expected);
        if (c.german) {
            // The samples as the German user meets them in the history.
            ASSERT_TRUE(testsupport::WaitPainted(history));
            kittest::Capture(kittest::ScreenRectOf(history)).Save("tutorial-samples-in-history-de");
        }
        testsupport::DestroyAndWait(wizard);
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

// The wizard as the first start shows it: "< Back" is off on its first page
// (a click there changes nothing) and works from the next one. It counts as
// seen only once it is closed, with Cancel (answered Yes) or Finish.
TEST_P(HelpMenuTest, FirstStartWizardBacksOnlyFromALaterPageAndCountsAsSeenOnceClosed)
{
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "cancelled");
        if (frame) {
            testsupport::DestroyAndWait(frame);
            frame = nullptr;
        }
        m_cfg->Write("/Stat/Wizard", 0);
        testsupport::AssertRecorder asserts;
        ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
        MyWizard* wizard = nullptr;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            wizard = OpenWizard();
            return wizard && wizard->IsShownOnScreen();
        }));
        wxWeakRef<MyWizard> alive(wizard);
        ASSERT_TRUE(testsupport::WaitPainted(wizard));
        EXPECT_EQ(m_cfg->ReadLong("/Stat/Wizard", 0), 0) << "seen before it was closed";

        auto* back = dynamic_cast<wxButton*>(wizard->FindWindow(wxID_BACKWARD));
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->IsEnabled()) << "Back is on for the first page";
        if (!finish)
            Shoot(wizard, "first-run-wizard-first-start");
        Click(back);
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(alive) << "Back on the first page closed the wizard";
        EXPECT_TRUE(wizard->IsShown());
        EXPECT_EQ(wizard->CurrentPageKind(), help::WizardPage::Welcome);
        EXPECT_TRUE(asserts.Messages().empty()) << asserts.Messages().front();

        const auto go = [&](wxWindow* button, help::WizardPage to) {
            Click(button);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->CurrentPageKind() == to; }))
                << "still on page " << int(wizard->CurrentPageKind());
            testsupport::WaitPainted(wizard);
        };
        ASSERT_NO_FATAL_FAILURE(go(wizard->NextButton(), help::WizardPage::HotKey1));
        EXPECT_TRUE(back->IsEnabled());
        ASSERT_NO_FATAL_FAILURE(go(back, help::WizardPage::Welcome));
        EXPECT_FALSE(back->IsEnabled());
        EXPECT_EQ(m_cfg->ReadLong("/Stat/Wizard", 0), 0);

        if (finish) {
            const help::WizardPage pages[] = {help::WizardPage::HotKey1, help::WizardPage::HowItWorks,
                                              help::WizardPage::Practice1};
            for (const help::WizardPage to : pages)
                ASSERT_NO_FATAL_FAILURE(go(wizard->NextButton(), to));
            Click(wizard->UnderstoodBox());
            ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->NextButton()->IsEnabled(); }));
            for (const help::WizardPage to :
                 {help::WizardPage::HotKey2, help::WizardPage::Practice2, help::WizardPage::Finish})
                ASSERT_NO_FATAL_FAILURE(go(wizard->NextButton(), to));
            Click(wizard->NextButton());
        } else {
            kittest::BoxWatch question("", wxID_YES);
            Click(wizard->FindWindow(wxID_CANCEL));
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !question.seen.title.empty(); }))
                << "no question before closing";
        }
        // Closed windows go at idle time.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        EXPECT_EQ(m_cfg->ReadLong("/Stat/Wizard", 0), 1);
    }
}

// The page's text and link, each drawn: the pixels in its place on the
// screen are not all the page's background. Only those wholly in view.
::testing::AssertionResult DrawnInView(wxScrolledWindow* page, const kittest::Shot& shot)
{
    const wxRect view = page->GetScreenRect();
    const ThemeColour background = kittest::C(page->GetBackgroundColour());
    std::vector<wxWindow*> texts;
    std::function<void(wxWindow*)> collect = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if ((dynamic_cast<wxStaticText*>(c) || dynamic_cast<wxGenericHyperlinkCtrl*>(c)) && c->IsShownOnScreen() &&
                !c->GetLabel().empty())
                texts.push_back(c);
            collect(c);
        }
    };
    collect(page);
    int seen = 0;
    for (wxWindow* t : texts) {
        const wxRect r = t->GetScreenRect();
        if (!view.Contains(r))
            continue;
        ++seen;
        if (shot.CountOther({r.x, r.y, r.width, r.height}, background) == 0)
            return ::testing::AssertionFailure() << '"' << t->GetLabel().utf8_string() << "\" is blank at y "
                                                 << r.y - view.y << " of " << view.height;
    }
    if (seen == 0)
        return ::testing::AssertionFailure() << "no text wholly in view";
    return ::testing::AssertionSuccess() << seen << " texts drawn";
}

// What's new at 150 %, in English and German, from the Help menu: scrolled
// to its end with the wheel, and back and to the end again with the
// scroll bar, every text in view is drawn and the link ends the page.
TEST_P(HelpMenuTest, WhatsNewScrolledAt150IsDrawnToItsEnd)
{
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    m_cfg->Write("/Options/InterfaceFontScale", "1.5");
    for (const std::string language : {"en", "de"}) {
        SCOPED_TRACE(language);
        if (frame) {
            testsupport::DestroyAndWait(frame);
            frame = nullptr;
        }
        std::unique_ptr<wxLocale> locale;
        if (language == "de") {
            ASSERT_TRUE(InstallLanguage(locale, wxLANGUAGE_GERMAN));
        }
        m_cfg->Write("/Options/Localization/LanguageStr", wxString(language));
        RunDialog<WhatsNewDlg>(
            [&] {
                OpenMainWindow();
                Command(framecmd::WhatsNew);
            },
            [&](WhatsNewDlg* dlg) {
                auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(wxWindow::FindWindowByName("hyperlink", dlg));
                ASSERT_NE(link, nullptr);
                auto* page = dynamic_cast<wxScrolledWindow*>(link->GetParent());
                ASSERT_NE(page, nullptr);
                int unitX = 0, unitY = 0;
                page->GetScrollPixelsPerUnit(&unitX, &unitY);
                const int room = page->GetVirtualSize().y - page->GetClientSize().y;
                ASSERT_GT(room, 0) << "nothing to scroll";
                const auto atEnd = [&] { return page->GetViewStart().y * unitY + unitY > room; };
                const auto check = [&](const std::string& how) {
                    kittest::Shot shot;
                    ::testing::AssertionResult drawn = ::testing::AssertionFailure();
                    // Drawn by the next paint after the scroll.
                    testsupport::PumpUntil([&] {
                        shot = kittest::Capture(kittest::ScreenRectOf(page));
                        drawn = DrawnInView(page, shot);
                        return bool(drawn);
                    });
                    EXPECT_TRUE(drawn) << how;
                    const wxRect view = page->GetScreenRect(), end = link->GetScreenRect();
                    EXPECT_TRUE(view.Contains(end)) << how << ": the link is out of view";
                    // The page's own bottom padding, and no band of blank below it.
                    EXPECT_LE(page->GetClientSize().y - page->ScreenToClient(end.GetBottomLeft()).y,
                              FromDIPScaled(page, 24) + 8)
                        << how;
                    shot.Save("whats-new-150-" + language + "-" + how + "-" + testsupport::ThemeName(Dark()));
                };

                const wxRect view = page->GetScreenRect();
                Xdotool({"mousemove", std::to_string(view.x + view.width / 2), std::to_string(view.y + view.height / 2)});
                for (int i = 0; i < room / std::max(1, unitY) + 2 && !atEnd(); ++i) {
                    Xdotool({"click", "5"});
                    testsupport::Settle();
                }
                ASSERT_TRUE(testsupport::PumpUntil(atEnd)) << "the wheel did not reach the end";
                check("wheel");

                // The scroll bar's handle dragged to the top, then to the bottom.
                const int x = view.GetRight() - 4;
                const wxPoint thumbAtEnd(x, view.GetBottom() - 12);
                Xdotool({"mousemove", std::to_string(x - 20), std::to_string(thumbAtEnd.y)});
                Xdotool({"mousemove", std::to_string(x), std::to_string(thumbAtEnd.y)});
                testsupport::Settle();
                Xdotool({"mousedown", "1"});
                Xdotool({"mousemove", std::to_string(x), std::to_string(view.y + 2)});
                Xdotool({"mousemove", std::to_string(x), std::to_string(view.y)});
                Xdotool({"mouseup", "1"});
                ASSERT_TRUE(testsupport::PumpUntil([&] { return page->GetViewStart().y == 0; }))
                    << "the scroll bar did not go to the top";
                ASSERT_TRUE(testsupport::WaitPainted(page));
                Xdotool({"mousemove", std::to_string(x), std::to_string(view.y + 12)});
                testsupport::Settle();
                Xdotool({"mousedown", "1"});
                Xdotool({"mousemove", std::to_string(x), std::to_string(view.GetBottom() - 2)});
                Xdotool({"mousemove", std::to_string(x), std::to_string(view.GetBottom())});
                Xdotool({"mouseup", "1"});
                ASSERT_TRUE(testsupport::PumpUntil(atEnd)) << "the scroll bar did not reach the end";
                check("bar");
            });
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        locale.reset();
    }
}

// The about box and What's new open in the middle of the work area of the
// main window's display, wherever the main window stands on it.
TEST_P(HelpMenuTest, AboutAndWhatsNewOpenInTheMiddleOfTheDisplay)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    const int index = wxDisplay::GetFromWindow(frame);
    ASSERT_NE(index, wxNOT_FOUND);
    const wxRect area = wxDisplay(unsigned(index)).GetClientArea();
    const wxPoint middle(area.x + area.width / 2, area.y + area.height / 2);
    // Far enough off the middle that a dialog centred on it shows it; the
    // window manager may place the new window before it takes the asked
    // place, so it is asked again and waited for.
    frame->Move(20, 20);
    wxRect main;
    wxPoint mainMiddle;
    const bool offMiddle = testsupport::PumpUntil([&] {
        main = frame->GetScreenRect();
        mainMiddle = wxPoint(main.x + main.width / 2, main.y + main.height / 2);
        return std::abs(mainMiddle.x - middle.x) + std::abs(mainMiddle.y - middle.y) > 100;
    });
    ASSERT_TRUE(offMiddle) << "main window at " << main.x << "," << main.y << " " << main.width << "x"
                           << main.height;

    // Its frame and its texts take their size once it is shown: where it
    // stands once in the middle, or still stands at the deadline.
    const auto settled = [&](wxWindow* d) {
        testsupport::PumpUntil([&] {
            const wxRect r = d->GetScreenRect();
            return std::abs(r.x + r.width / 2 - middle.x) <= 4 && std::abs(r.y + r.height / 2 - middle.y) <= 4;
        }, 5s);
        return d->GetScreenRect();
    };
    const struct Case
    {
        const char* what;
        std::function<wxRect()> open;
    } cases[] = {
        {"about",
         [&] {
             wxRect at;
             RunDialog<AboutDlg>([&] { Command(framecmd::About); }, [&](AboutDlg* d) { at = settled(d); });
             return at;
         }},
        {"what's new",
         [&] {
             wxRect at;
             RunDialog<WhatsNewDlg>([&] { Command(framecmd::WhatsNew); },
                                    [&](WhatsNewDlg* d) { at = settled(d); });
             return at;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxRect at = c.open();
        ASSERT_FALSE(at.IsEmpty());
        EXPECT_NEAR(at.x + at.width / 2, middle.x, 4) << "dialog at " << at.x << "," << at.y << " " << at.width << "x"
                                                      << at.height << ", main window middle " << mainMiddle.x;
        EXPECT_NEAR(at.y + at.height / 2, middle.y, 4) << "dialog at " << at.x << "," << at.y << " " << at.width << "x"
                                                       << at.height << ", main window middle " << mainMiddle.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Theme, HelpMenuTest, testsupport::LightAndDark(), testsupport::LightOrDark);

} // namespace
