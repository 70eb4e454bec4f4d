// The database pages on the real main frame: moving a page moves the tab
// in the notebook and the tabs carry their new groups; the Active toggle
// removes and loads a snippet tab; the last active tab cannot go.

#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"

#include "core/program/ShellPaths.h"
#include "kit/FluentToggle.h"
#include "kit/UiThemeSetup.h"
#include "options/COPDatabaseBase.h"
#include "options/COptionsDlg.h"
#include "shell/MainFrameOptionsHost.h"
#include "tabs/MyTabFrameBase.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include <fstream>
#include <memory>

namespace {

// Drives the options dialog's database pages against a real main window, so one command can be
// checked in the settings, the notebook and the error list together. A test calls Start once with
// the tab groups it needs; that writes a settings file, builds the main window from it and opens
// the dialog over a host bound to that window. Commands then go through the page objects, and the
// results are read back from the notebook and from the installed configuration. TearDown undoes
// this in reverse, dialog before window.
class DatabasePagesApp : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The sink is static and its lambda captures this fixture, so it must be cleared before
        // the fixture goes.
        MainFrameOptionsHost::SetErrorSink(nullptr);
        if (dialog)
            testsupport::DestroyAndWait(dialog);
        if (frame) {
            frame->Destroy();
            // Destroy only queues a top-level window for deletion at idle time. Idle processing is
            // forced here until the weak reference turns null, which proves the window is gone.
            EXPECT_TRUE(testsupport::PumpUntil([this] {
                wxTheApp->ProcessIdle();
                return !alive;
            }));
        }
        // Set only detaches the global pointer; m_config still owns the object and deletes it
        // afterwards.
        wxConfigBase::Set(nullptr);
    }

    void Start(const std::string& tabs)
    {
        const std::string path = m_dir.File("kestrivon.cfg");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the settings are read.
        std::ofstream(path) << "[Options]\n[Stat]\nWizard=1\n" << tabs;
        m_config.reset(testsupport::InstallSettings(path));
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        alive = frame;
        ASSERT_TRUE(frame);
        MainFrameOptionsHost::SetErrorSink([this](const wxString& text) { errors.push_back(text); });
        host = std::make_unique<MainFrameOptionsHost>(*frame);
        dialog = new COptionsDlg(frame, *host);
        dialog->Show();
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
    }

    // "group:title" of the notebook's pages in order.
    wxString Notebook()
    {
        wxString out;
        wxAuiNotebook* book = frame->Notebook();
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            auto* tab = dynamic_cast<MyTabFrameBase*>(book->GetPage(i));
            // Mid(5) drops "/Tab/", so "/Tab/2" titled B gives "2:B".
            out << (tab ? tab->GetConfigPath().Mid(5) : wxString("?")) << ":" << book->GetPageText(i) << " ";
        }
        return out.Trim();
    }

    // Zero-based, counting inactive tabs too; at() throws when there is no such page.
    COPDatabaseBase* Page(size_t i) { return dialog->DatabasePages().at(i); }

    // Declared before m_config, so the folder outlives the configuration stored in it.
    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_config;
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> alive;
    std::unique_ptr<MainFrameOptionsHost> host;
    COptionsDlg* dialog = nullptr;
    std::vector<wxString> errors;
};

} // namespace

TEST_F(DatabasePagesApp, MovesAndActiveKeepTheNotebookInStep)
{
    const std::string a = m_dir.File("a.sdb"), b = m_dir.File("b.sdb");
    Start("[Tab/1]\ntype=1\nTabName=H\nInMemoryDB=1\n[Tab/2]\ntype=2\nTabName=A\nDBPath=" + a +
          "\n[Tab/3]\ntype=2\nTabName=B\nDBPath=" + b + "\n");
    ASSERT_EQ(Notebook(), "1:H 2:A 3:B");
    ASSERT_EQ(dialog->DatabasePages().size(), 3u);

    Page(2)->RunCommand(COPDatabaseBase::ID_MOVE_UP);
    EXPECT_EQ(Notebook(), "1:H 2:B 3:A");
    EXPECT_EQ(m_config->Read("/Tab/2/TabName"), "B");
    // The whole group moves, not just the name: A's path is now under 3.
    EXPECT_EQ(m_config->Read("/Tab/3/DBPath"), wxString::FromUTF8(a));
    EXPECT_EQ(frame->FindTabByConfigPath("/Tab/2")->GetDatabasePath(), wxString::FromUTF8(b));

    // B (now the second page) off and on again: removed, then back in its place.
    FluentToggle* active = Page(1)->ActiveToggle();
    ASSERT_NE(active, nullptr);
    auto send = [&](bool on) {
        // The event carries no checked state, so the toggle must hold the new value before it is
        // sent.
        active->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, active->GetId());
        e.SetEventObject(active);
        active->GetEventHandler()->ProcessEvent(e);
    };
    send(false);
    // A keeps number 3, since deactivating does not renumber groups.
    EXPECT_EQ(Notebook(), "1:H 3:A");
    // The default is true, so a missing entry would fail here.
    EXPECT_FALSE(m_config->ReadBool("/Tab/2/active", true));
    send(true);
    EXPECT_EQ(Notebook(), "1:H 2:B 3:A");
    EXPECT_TRUE(errors.empty());
}

TEST_F(DatabasePagesApp, TheOnlyActiveTabStays)
{
    Start("[Tab/1]\ntype=1\nactive=0\n[Tab/2]\ntype=2\nTabName=A\nDBPath=" + m_dir.File("a.sdb") + "\n");
    ASSERT_EQ(Notebook(), "2:A");
    FluentToggle* active = Page(1)->ActiveToggle();
    active->SetValue(false);
    wxCommandEvent e(wxEVT_CHECKBOX, active->GetId());
    e.SetEventObject(active);
    active->GetEventHandler()->ProcessEvent(e);
    EXPECT_TRUE(active->GetValue());
    // The refusal must leave no entry at all, not merely a true one.
    EXPECT_FALSE(m_config->HasEntry("/Tab/2/active"));
    EXPECT_EQ(Notebook(), "2:A");
    ASSERT_EQ(errors.size(), 1u);
}
