// The clip preview popup shows only while the main window itself is the
// active window: never over another window of the program that a reload or
// a selection change of the list happens under, and again once that window
// has gone and the main window has the keyboard back.

#include "core/history/MyDataProvider.h"
#include "core/options/LiveOptions.h"
#include "core/shell/FrameCommands.h"
#include "gui/HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/MenuKeys.h"
#include "gui/MessageBoxWatch.h"
#include "gui/TestMainWindow.h"
#include "gui/LookedConfigTest.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/PreviewTip.h"
#include "shell/MainFrame.h"
#include "shell/PreviewController.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "core/history/HistoryCommands.h"
#include "history/ManageTagDlg.h"
#include "options/COptionsDlg.h"
#include "tools/CleanupWizard.h"
#include "tools/EditClipDlg.h"
#include "tools/ExportWizard.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <fstream>
#include <functional>

using testsupport::PumpUntil;
using testsupport::Xdotool;
using namespace std::chrono_literals;

namespace {

class PreviewOverWindows : public LookedConfigTest
{
protected:
    void SetUp() override
    {
        LookedConfigTest::SetUp();
        if (elsewhere)
            return;
        path = wxString::FromUTF8(m_dir.File("history.db"));
        {
            MyDataProvider provider;
            ASSERT_TRUE(provider.Open(path, wxString()));
            // Old pictures for the clean-up to delete, then texts.
            for (int i = 0; i < 3; ++i)
                historytest::AddAgedRow(provider, wxString::Format("old image %d", i), 5, "paint", 0, 30);
            for (int i = 0; i < 6; ++i)
                historytest::AddAgedRow(provider, wxString::Format("text clip %d", i), 1, "editor");
        }
        main = testsupport::MakeSettledHistoryWindow(m_dir.Path(), *m_cfg, path);
        ASSERT_TRUE(main);
        history = dynamic_cast<CHFrame*>(main->AllTabs().front());
        ASSERT_TRUE(history);
        main->Show();
        ASSERT_TRUE(Activate(main));
    }
    void TearDown() override
    {
        owners.clear();
        if (main)
            testsupport::DestroyAndWait(main);
        LookedConfigTest::TearDown();
    }

    static bool Activate(wxTopLevelWindow* window)
    {
        return PumpUntil([&] {
            if (!window->IsActive())
                window->Raise();
            return PumpUntil([&] { return window->IsShownOnScreen() && window->IsActive(); }, 1s);
        });
    }
    bool PreviewShown() const { return main->Preview().Popup() && main->Preview().Popup()->IsShownOnScreen(); }
    // A copy by another program, captured as the newest row of the list
    // (copies close together make one row: the test's clock stands still).
    bool Copy(const std::string& text)
    {
        CHTreeCtrl* list = history->GetList();
        const std::string file = m_dir.File("copy" + std::to_string(owners.size()));
        std::ofstream(file) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
        return PumpUntil([&] {
            const wxTreeItemId newest = list->GetNewestItem();
            return newest.IsOk() && list->GetItemText(newest) == wxString::FromUTF8(text);
        }, 10s);
    }
    // The list's preview work is over: no timer pending, no row being read.
    bool PreviewSettled()
    {
        return PumpUntil([&] { return !history->IsPreviewLoading(); }) &&
               testsupport::Settle();
    }
    // A button pressed from the keyboard: on a short screen at 150 % the
    // clean-up wizard's buttons may lie below its edge.
    static bool Press(wxWindow* button)
    {
        button->SetFocus();
        if (!PumpUntil([&] { return wxWindow::FindFocus() == button; }))
            return false;
        Xdotool({"key", "space"});
        return true;
    }

    wxString path;
    MainFrame* main = nullptr;
    CHFrame* history = nullptr;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
};

// Each window opened as the user opens it, a clip copied while it is open
// (the list takes a row and the selection follows it), and for the
// clean-up wizard Delete... answered Yes (the list is read again behind
// it): no preview comes over the window. Once it has gone and the main
// window is in front, the preview of the selected row comes again.
TEST_P(PreviewOverWindows, OnlyWhileTheMainWindowIsActive)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    using Window = wxTopLevelWindow;
    struct Case
    {
        const char* what;
        const char* picture;
        std::function<void()> open;                 // the user's keys
        std::function<bool(Window&)> is;            // the window, once shown
        std::function<void(Window&)> under;         // what else happens while it is open
        std::vector<std::string> close;             // the keys that close it
    };
    const auto key = [](std::vector<std::string> keys) {
        return [keys] {
            std::vector<std::string> argv = {"key"};
            argv.insert(argv.end(), keys.begin(), keys.end());
            Xdotool(argv);
        };
    };
    const Case cases[] = {
        {"the clean-up wizard, Delete... answered Yes", "cleanup-wizard-deleted",
         [&] { testsupport::ChooseFromMenu(main->GetMenuBar(), framecmd::CleanupWizard); },
         [](Window& w) { return &w == CleanupWizard::Current(); },
         [&](Window& w) {
             auto& wizard = static_cast<CleanupWizard&>(w);
             // Old pictures only.
             wizard.GetLargeBox()->SetValue(false);
             wizard.GetShortBox()->SetValue(false);
             for (int i : {4, 5})
                 wizard.GetFormatBox(i)->SetValue(false);
             ASSERT_TRUE(PumpUntil([&] { return !wizard.IsWorking(); }));
             ASSERT_TRUE(Press(wizard.GetPreviewButton(CleanupWizard::ByCriteria)));
             ASSERT_TRUE(PumpUntil([&] { return wizard.GetDeleteButton(CleanupWizard::ByCriteria)->IsEnabled(); }));
             kittest::BoxWatch yes("", wxID_YES);
             ASSERT_TRUE(Press(wizard.GetDeleteButton(CleanupWizard::ByCriteria)));
             ASSERT_TRUE(PumpUntil([&] { return wizard.RunningTotal() == 3 && !wizard.IsWorking(); }, 20s))
                 << wizard.GetResultText(CleanupWizard::ByCriteria)->GetLabel();
         },
         {"Escape"}},
        {"the export wizard", "export-wizard", key({"shift+Up", "ctrl+shift+s"}), [](Window& w) { return dynamic_cast<ExportWizard*>(&w) != nullptr; }, {}, {"Escape"}},
        {"Options", "options", key({"F4"}), [](Window& w) { return dynamic_cast<COptionsDlg*>(&w) != nullptr; }, {},
         {"Escape"}},
        {"the label manager", "label-manager", [&] { testsupport::ChooseFromMenu(main->GetMenuBar(), historycmd::ManageLabels); },
         [](Window& w) { return dynamic_cast<ManageTagDlg*>(&w) != nullptr; }, {}, {"Escape"}},
        {"a message box (a starred clip deleted)", "message-box",
         [&] {
             // One row alone: a starred row among others is kept back without a word.
             Xdotool({"key", "Up"});
             testsupport::ChooseFromMenu(main->GetMenuBar(), historycmd::AddStar);
             CHTreeCtrl* list = history->GetList();
             ASSERT_TRUE(PumpUntil([&] {
                 const CHTreeCtrl::MyItemData* row = list->GetMyItemData(list->GetFocusedItem());
                 return row && row->starred;
             }));
             Xdotool({"key", "ctrl+Delete"});
         },
         [](Window& w) { return dynamic_cast<wxGenericMessageDialog*>(&w) != nullptr; }, {}, {"Return"}},
        {"the clip editor", "clip-editor", key({"F2"}), [](Window& w) { return dynamic_cast<EditClipDlg*>(&w) != nullptr; }, {},
         {"Escape"}},
    };

    // The preview of the selected row, with the main window in front.
    const auto previewInMain = [&](const char* key) {
        history->GetList()->SetFocus();
        return PumpUntil([&] {
            if (!PreviewShown())
                Xdotool({"key", key});
            return PumpUntil([&] { return PreviewShown(); }, 500ms);
        });
    };
    ASSERT_TRUE(previewInMain("Down")) << "no preview in the main window";
    // Any showing of the popup while the window of a case is open.
    bool watching = false;
    bool shownOver = false;
    main->Preview().Popup()->Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
        event.Skip();
        shownOver = shownOver || (event.IsShown() && watching);
    });
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Activate(main));
        ASSERT_TRUE(previewInMain("Down")) << "no preview in the main window";
        shownOver = false;

        bool done = false;
        wxWeakRef<Window> opened;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* top = dynamic_cast<Window*>(w);
                if (!top || top == main || !top->IsShownOnScreen() || !c.is(*top))
                    continue;
                watch.Stop();
                opened = top;
                watching = true;
                EXPECT_TRUE(Activate(top)) << "the window never came to the front";
                EXPECT_TRUE(Copy("copied under " + std::string(c.what) + " " + std::to_string(++copies)));
                if (c.under)
                    c.under(*top);
                EXPECT_TRUE(PreviewSettled());
                EXPECT_FALSE(PreviewShown()) << "the preview is over the window";
                // The window and the main window behind it, where the preview would be.
                EXPECT_TRUE(testsupport::WaitPainted(top));
                const wxRect both = top->GetScreenRect().Union(main->GetScreenRect()).Intersect(
                    wxRect(wxPoint(0, 0), wxGetDisplaySize()));
                kittest::Capture({both.x, both.y, both.width, both.height})
                    .Save(std::string("preview-not-over-") + c.picture + "-" + Look());
                watching = false;
                ASSERT_TRUE(Activate(top));
                std::vector<std::string> argv = {"key"};
                argv.insert(argv.end(), c.close.begin(), c.close.end());
                Xdotool(argv);
                done = true;
                return;
            }
        });
        watch.Start(20);
        c.open();
        EXPECT_TRUE(PumpUntil([&] { return done; }, 60s)) << "the window never showed";
        watch.Stop();
        ASSERT_TRUE(PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !opened || !opened->IsShownOnScreen();
        }, 10s)) << "the window is still open";
        EXPECT_FALSE(shownOver) << "the preview came over the window";

        // Back in the main window: the preview of the row chosen comes again.
        ASSERT_TRUE(Activate(main));
        EXPECT_TRUE(previewInMain("Up")) << "no preview once the main window is in front again";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, PreviewOverWindows, UsersLooks(), ScreenLookTestName);

} // namespace
