// The Help menu's windows as the running main window opens them: What's
// new from the menu and by itself after an upgrade, and the about box; each
// closes on Escape typed at it and is photographed light and dark.

#include "gui/ThemedConfigTest.h"

#include "core/Version.h"
#include "core/shell/FrameCommands.h"
#include "core/shell/ShellPaths.h"
#include "help/AboutDlg.h"
#include "help/WhatsNewDlg.h"
#include "platform/ScreenCapture.h"
#include "shell/MainFrame.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <wx/hyperlink.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>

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
        frame = new MainFrame([] { return std::uint32_t(1000000); });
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

INSTANTIATE_TEST_SUITE_P(Theme, HelpMenuTest, testsupport::LightAndDark(), testsupport::LightOrDark);

} // namespace
