// The lock panel and the set-password dialog on real stores: lock, unlock,
// a wrong password (file bytes unchanged), the show-password toggle, the
// offer of a password to the other locked tabs; setting, changing and
// removing the password of a history and of a snippet store, each checked
// on the file; a failed change; pictures of the panel and the dialog.

#include "shell/MainFrame.h"
#include "shell/CTrayIcon.h"
#include "core/shell/FrameCommands.h"
#include "gui/MessageBoxWatch.h"
#include "gui/TrayerHost.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "core/capture/CaptureService.h"
#include "core/shell/ClipboardListener.h"
#include "core/program/Languages.h"
#include "core/program/ShellPaths.h"
#include "core/snippets/SNDataProvider.h"
#include "gui/TestMainWindow.h"
#include "gui/HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "core/snippets/SnippetTabRules.h"
#include "kit/PreviewTip.h"
#include "core/history/HistoryCommands.h"
#include "kit/FluentToolTip.h"
#include "shell/PreviewController.h"
#include "kit/NoticeBar.h"
#include "platform/Clipboard.h"
#include "platform/GtkTheme.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "tools/PasswordFrame.h"
#include "tools/SetPasswordDlg.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <atomic>
#include <memory>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

std::string ReadAll(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsPlainSqlite(const wxString& path)
{
    return ReadAll(path).rfind("SQLite format 3", 0) == 0;
}

// Opens the file on a connection of its own: the row count of `table`, or
// -1 when the key does not open it.
int RowsWithKey(const wxString& path, const wxString& key, const char* table)
{
    try {
        wxSQLite3::Database db;
        db.Open(path, key, SQLITE_OPEN_READONLY);
        return db.ExecuteScalar(wxString::Format("SELECT count(*) FROM %s;", table));
    } catch (const wxSQLite3::Exception&) {
        return -1;
    }
}

void Send(wxWindow* target, wxEventType type, int id, int value = 0)
{
    wxCommandEvent ev(type, id);
    ev.SetEventObject(target);
    ev.SetInt(value);
    target->GetEventHandler()->ProcessEvent(ev);
}

void Enter(PasswordFrame* panel, const wxString& text)
{
    panel->GetPasswordField()->SetValue(text);
    Send(panel->GetPasswordField(), wxEVT_TEXT_ENTER, PasswordFrame::ID_PASSWORD);
}

void ToggleShow(wxCheckBox* box)
{
    box->SetValue(!box->GetValue());
    Send(box, wxEVT_CHECKBOX, box->GetId(), box->GetValue() ? 1 : 0);
}

// Most of the window's pixels show the theme's window background (the
// window manager's frame and the controls make the rest).
bool ThemedNow(wxWindow* w)
{
    const platform::ScreenRect r = kittest::ScreenRectOf(w);
    const kittest::Shot shot = kittest::Capture(r);
    return shot.Ok() && shot.Count(r, GetUiTheme().WindowBackground) > r.width * r.height / 2;
}

bool MostlyThemed(wxWindow* w)
{
    return PumpUntil([&] { return ThemedNow(w); });
}

bool Masked(wxTextCtrl* field)
{
    return field->HasFlag(wxTE_PASSWORD);
}

// A snippet tab as the dialog sees one: its own store, reloaded on request.
class SnippetTabStub : public MyTabFrameBase, public SnippetStoreOwner
{
public:
    SnippetTabStub(wxWindow* parent, const wxString& path) : MyTabFrameBase(parent, "/Tab/2")
    {
        ftype = MFB_SN;
        m_databasePath = path;
    }
    wxString GetConfigGroup() const override { return ConfigPath; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
    void LoadDatabase(const wxString& password) override
    {
        store = std::make_unique<SNDataProvider>(this, false);
        store->Open(m_databasePath, password);
        ++loads;
    }
    MyDataProviderBase* GetDataProvider() override { return store.get(); }
    bool IsDatabaseOpen() override { return store && store->IsOpen(); }
    bool IsDatabaseEncrypted() override { return IsDatabaseOpen() && store->IsEncrypted(); }
    wxString GetDatabasePath() override { return m_databasePath; }
    bool IsReadOnly() override { return false; }

    std::unique_ptr<SNDataProvider> store;
    int loads = 0;
};

// Copies as a user makes them: real clipboard owners, each change handed on
// as the program hands it on (through the capture service, to the tab that
// captures), counted so that a test can wait until a change has arrived.
class Copier : public ClipboardCaptureSink
{
public:
    Copier(CHFrame& tab, const std::string& folder)
        : m_listener(m_clock), m_service(tab.JoinCapture()), m_file(folder + "/xclip-in")
    {
        m_service.SetCatcher(tab.ResultsObserver());
        m_listener.UseServerTimes(false);
        m_listener.SetSink(this);
        EXPECT_TRUE(m_listener.Start());
    }
    ~Copier() override { m_listener.Stop(); }

    void Copy(const std::string& text)
    {
        // Apart, not one burst: the listener runs on this clock.
        m_clock.Advance(200);
        const int before = m_handed;
        std::ofstream(m_file, std::ios::binary) << text;
        m_owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", m_file}));
        const pid_t pid = m_owners.back()->Pid();
        EXPECT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }))
            << "xclip did not take the clipboard";
        EXPECT_TRUE(PumpUntil([&] { return m_handed > before; })) << "the change never reached the capture";
    }

    void CatchClipboardData() override
    {
        ++m_handed;
        m_service.CatchClipboardData();
    }
    void CatchBurstEnd() override
    {
        ++m_handed;
        m_service.CatchBurstEnd();
    }

private:
    TestClock m_clock;
    ClipboardListener m_listener;
    capture::CaptureService& m_service;
    std::string m_file;
    int m_handed = 0;
    std::vector<std::unique_ptr<testsupport::Child>> m_owners;
};

std::vector<wxString> StoredTitles(const wxString& path, const wxString& key)
{
    wxSQLite3::Database db;
    db.Open(path, key, SQLITE_OPEN_READONLY);
    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT title FROM log ORDER BY id");
    std::vector<wxString> titles;
    while (rs.NextRow())
        titles.push_back(rs.GetString(0));
    return titles;
}

class LockTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        SetLiveOptions(&m_live);
        for (int i = 1; i <= 3; ++i) {
            m_cfg->Write(wxString::Format("/Tab/%d/type", i), 1);
            m_cfg->Write(wxString::Format("/Tab/%d/DBPath", i), PathOf(i));
        }
    }
    void TearDown() override
    {
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        SetLiveOptions(nullptr);
        ThemedConfigTest::TearDown();
    }

    wxString PathOf(int tab) const
    {
        return wxString::FromUTF8(m_dir.File("data/history" + std::to_string(tab) + ".db"));
    }

    void SeedHistory(int tab, const wxString& key, int clips = 3) { SeedHistoryAt(PathOf(tab), key, clips); }

    static void SeedHistoryAt(const wxString& path, const wxString& key, int clips = 3)
    {
        MyDataProvider provider;
        std::vector<wxString> texts;
        for (int i = 0; i < clips; ++i)
            texts.push_back(wxString::Format("clip %d", i));
        ASSERT_TRUE(historytest::SeedTextClips(provider, path, texts));
        if (!key.empty()) {
            ASSERT_TRUE(provider.ReKey(key));
        }
    }

    // Tab `tab` becomes a snippet tab over a store with one snippet.
    void SeedSnippets(int tab, const wxString& key)
    {
        m_cfg->Write(wxString::Format("/Tab/%d/type", tab), 2);
        ASSERT_TRUE(wxFileName::Mkdir(wxFileName(PathOf(tab)).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        wxSQLite3::Database db;
        db.Open(PathOf(tab), key);
        db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                         "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                         "default '',data TEXT not null default '',description TEXT not null default '');"
                         "INSERT INTO common (pid, pos, type, name, data) VALUES (0, 1, 2, 'greeting', "
                         "'the private text of a snippet');");
        db.Close();
    }

    CHFrame* StartTab(int n = 1)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(420, 480));
        frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        tab = new CHFrame(frame, wxString::Format("/Tab/%d", n), wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(tab, 1, wxEXPAND);
        frame->SetSizer(sizer);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        frame->Show();
        frame->Raise();
        frame->Layout();
        const auto own = [&] { return platform::WindowIdOfNativeHandle(frame->GetHandle()); };
        EXPECT_TRUE(PumpUntil([&] {
            return frame->IsShownOnScreen() && own() != 0 &&
                   platform::TopLevelWindow(platform::ForegroundWindow()) == platform::TopLevelWindow(own());
        })) << "the frame never came to the front";
        return tab;
    }

    // The dialog for the tab, shown without a modal loop, errors recorded.
    SetPasswordDlg* OpenDialog(MyTabFrameBase* forTab)
    {
        auto* dlg = new SetPasswordDlg(frame);
        dlg->SetTab(forTab);
        dlg->UpdateOkButton();
        dlg->SetShowError([this](const wxString& m) { errors.push_back(m); });
        dlg->Move(480, 40);
        dlg->Show();
        EXPECT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }));
        return dlg;
    }

    static void Fill(SetPasswordDlg* dlg, const wxString& current, const wxString& fresh, const wxString& repeat)
    {
        dlg->GetCurrentField()->SetValue(current);
        dlg->GetNewField()->SetValue(fresh);
        dlg->GetRepeatField()->SetValue(repeat);
    }

    static bool OkEnabled(SetPasswordDlg* dlg) { return dlg->FindWindow(wxID_OK)->IsEnabled(); }

    // File > Set password... on the tab, answered from inside the dialog's
    // modal loop; returns once the dialog has ended. An error box ends the
    // dialog; one is expected only when `refused`.
    void SetPasswordFromTheFileMenu(const wxString& current, const wxString& fresh, bool refused = false)
    {
        bool answered = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<SetPasswordDlg*>(w);
                if (!dlg || !dlg->IsShownOnScreen() || answered)
                    continue;
                answered = true;
                watch.Stop();
                dlg->SetShowError([this, dlg](const wxString& m) {
                    errors.push_back(m);
                    dlg->EndModal(wxID_CANCEL);
                });
                Fill(dlg, current, fresh, fresh);
                Send(dlg, wxEVT_BUTTON, wxID_OK);
                return;
            }
        });
        watch.Start(50);
        wxCommandEvent open(wxEVT_MENU, historycmd::SetPassword);
        open.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(open);
        watch.Stop();
        EXPECT_TRUE(answered) << "File > Set password... showed no dialog";
        if (refused)
            EXPECT_EQ(errors.size(), 1u) << "the change was not refused";
        else
            EXPECT_TRUE(errors.empty()) << errors.front();
    }

    // Presses OK and waits until the change has run its course.
    static void PressOk(SetPasswordDlg* dlg)
    {
        Send(dlg, wxEVT_BUTTON, wxID_OK);
        EXPECT_TRUE(PumpUntil([&] { return dlg->GetFlow().GetState() != ReKeyFlow::State::Working; }, 60s));
    }

    LiveOptions m_live;
    wxFrame* frame = nullptr;
    CHFrame* tab = nullptr;
    std::vector<wxString> errors;
};

} // namespace

TEST_P(LockTest, LockPanelUnlocksOnlyWithTheRightPassword)
{
    SeedHistory(1, "secret");
    StartTab();
    PasswordFrame* panel = tab->GetLockPane();
    ASSERT_TRUE(panel->IsShown());
    EXPECT_FALSE(tab->GetList()->IsShown());
    panel->SetShowError([this](const wxString& m) { errors.push_back(m); });

    // The tab's focus request lands in the field.
    tab->GetLockPane()->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == panel->GetPasswordField(); }));

    ASSERT_TRUE(MostlyThemed(frame)) << "the panel is not painted in the theme";
    kittest::Capture(kittest::ScreenRectOf(frame)).Save(GetParam() ? "lock-panel-dark" : "lock-panel-light");

    // The panel says what to do and has a button for it.
    EXPECT_TRUE(panel->GetHint()->IsShown());
    EXPECT_TRUE(panel->GetHint()->GetLabel().StartsWith("The database is locked.")) << panel->GetHint()->GetLabel();
    ASSERT_TRUE(panel->GetUnlockButton()->IsShown());

    const std::string before = ReadAll(PathOf(1));
    // A wrong password, by the button and by Enter: it stays in the field,
    // selected, so that typing replaces it.
    const struct
    {
        const char* how;
        const char* typed;
        bool enter;
    } wrongs[] = {{"the button", "wrong", false}, {"Enter", "wrong again", true}};
    for (const auto& w : wrongs) {
        SCOPED_TRACE(w.how);
        errors.clear();
        panel->GetPasswordField()->SetValue(w.typed);
        if (w.enter)
            Send(panel->GetPasswordField(), wxEVT_TEXT_ENTER, PasswordFrame::ID_PASSWORD);
        else
            Send(panel->GetUnlockButton(), wxEVT_BUTTON, PasswordFrame::ID_UNLOCK);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Incorrect password!");
        EXPECT_TRUE(panel->IsShown());
        EXPECT_FALSE(tab->IsDatabaseOpen());
        EXPECT_EQ(panel->GetPasswordField()->GetValue(), w.typed);
        long from = -1, to = -1;
        panel->GetPasswordField()->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, long(std::strlen(w.typed))) << "the wrong password is not selected";
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == panel->GetPasswordField(); }));
    }
    EXPECT_TRUE(testsupport::Settle());
    kittest::Capture(kittest::ScreenRectOf(frame))
        .Save(GetParam() ? "lock-panel-wrong-password-dark" : "lock-panel-wrong-password-light");
    EXPECT_TRUE(ReadAll(PathOf(1)) == before) << "a wrong password changes nothing in the file";

    // Show, hide: the text and the focus stay, the mask follows the box.
    panel->GetPasswordField()->SetValue("secret");
    ToggleShow(panel->GetShowPasswordBox());
    EXPECT_FALSE(Masked(panel->GetPasswordField()));
    EXPECT_EQ(panel->GetPasswordField()->GetValue(), "secret");
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == panel->GetPasswordField(); }));
    ToggleShow(panel->GetShowPasswordBox());
    EXPECT_TRUE(Masked(panel->GetPasswordField()));
    EXPECT_EQ(panel->GetPasswordField()->GetValue(), "secret");
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == panel->GetPasswordField(); }));

    // Enter in the recreated field unlocks.
    Send(panel->GetPasswordField(), wxEVT_TEXT_ENTER, PasswordFrame::ID_PASSWORD);
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_TRUE(tab->IsDatabaseOpen());
    EXPECT_TRUE(tab->IsDatabaseEncrypted());
    EXPECT_FALSE(panel->IsShown());
    EXPECT_TRUE(tab->GetList()->IsShown());
    EXPECT_EQ(tab->GetList()->GetCount(), 4u) << "three rows under the hidden root";
    EXPECT_EQ(panel->GetPasswordField()->GetValue(), "");

    // Locking brings the panel back with an empty field.
    tab->LockDatabase();
    EXPECT_FALSE(tab->IsDatabaseOpen());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetPasswordField()->GetValue(), "");
}

// File > Lock database in the main window: the preview of the selected clip
// goes with the list, and a password shown in clear before the unlock is
// masked again at the next lock.
TEST_P(LockTest, LockingHidesThePreviewAndMasksThePasswordAgain)
{
    SeedHistory(1, "secret");
    m_cfg->DeleteGroup("/Tab/2");
    m_cfg->DeleteGroup("/Tab/3");
    auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
    ASSERT_TRUE(main);
    frame = main;
    ASSERT_EQ(main->AllTabs().size(), 1u);
    auto* history = dynamic_cast<CHFrame*>(main->AllTabs().front());
    ASSERT_TRUE(history);
    main->Show();
    main->Raise();
    ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen() && main->IsActive(); }));
    PasswordFrame* panel = history->GetLockPane();
    panel->SetShowError([this](const wxString& m) { errors.push_back(m); });

    // Unlocked with the password shown.
    ToggleShow(panel->GetShowPasswordBox());
    ASSERT_FALSE(Masked(panel->GetPasswordField()));
    panel->GetPasswordField()->SetValue("secret");
    Send(panel->GetUnlockButton(), wxEVT_BUTTON, PasswordFrame::ID_UNLOCK);
    ASSERT_TRUE(history->IsDatabaseOpen()) << (errors.empty() ? wxString() : errors.back());

    // Ctrl+Right shows the selected clip's preview.
    history->GetList()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == history->GetList(); }));
    wxUIActionSimulator keys;
    auto previewShown = [&] { return main->Preview().Popup() && main->Preview().Popup()->IsShown(); };
    ASSERT_TRUE(PumpUntil([&] {
        if (!previewShown())
            keys.Char(WXK_RIGHT, wxMOD_CONTROL);
        return PumpUntil(previewShown, 300ms);
    })) << "no preview to hide";

    wxCommandEvent lock(wxEVT_MENU, historycmd::LockDatabase);
    lock.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(lock);
    ASSERT_FALSE(history->IsDatabaseOpen());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_FALSE(previewShown()) << "the clip's preview stays beside the lock panel";
    EXPECT_FALSE(ToolTipManager::Get().Tip() && ToolTipManager::Get().Tip()->IsShown());
    EXPECT_FALSE(panel->GetShowPasswordBox()->IsChecked());
    EXPECT_TRUE(Masked(panel->GetPasswordField())) << "the next password would be typed in clear";
    EXPECT_EQ(panel->GetPasswordField()->GetValue(), "");
}

// The same for a snippet tab: File > Lock database takes the previewed
// snippet's text off the screen with the tree.
TEST_P(LockTest, LockingASnippetTabHidesItsPreview)
{
    m_cfg->DeleteGroup("/Tab/2");
    m_cfg->DeleteGroup("/Tab/3");
    SeedSnippets(1, "secret");
    auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
    ASSERT_TRUE(main);
    frame = main;
    ASSERT_EQ(main->AllTabs().size(), 1u);
    auto* snippets = dynamic_cast<SNFrame*>(main->AllTabs().front());
    ASSERT_TRUE(snippets);
    main->Show();
    main->Raise();
    ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen() && main->IsActive(); }));
    PasswordFrame* panel = snippets->GetLockPane();
    panel->SetShowError([this](const wxString& m) { errors.push_back(m); });
    panel->GetPasswordField()->SetValue("secret");
    Send(panel->GetUnlockButton(), wxEVT_BUTTON, PasswordFrame::ID_UNLOCK);
    ASSERT_TRUE(snippets->IsDatabaseOpen()) << (errors.empty() ? wxString() : errors.back());

    SNTreeCtrl* tree = snippets->GetSnTree();
    tree->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree; }));
    wxTreeItemIdValue cookie;
    const wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(item.IsOk());
    tree->SelectItem(item);
    tree->SetFocusedItem(item);
    wxUIActionSimulator keys;
    auto previewShown = [&] { return main->Preview().Popup() && main->Preview().Popup()->IsShown(); };
    ASSERT_TRUE(PumpUntil([&] {
        if (!previewShown())
            keys.Char(WXK_RIGHT, wxMOD_CONTROL);
        return PumpUntil(previewShown, 300ms);
    })) << "no preview to hide";

    wxCommandEvent lock(wxEVT_MENU, sncmd::LockDatabase);
    lock.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(lock);
    ASSERT_FALSE(snippets->IsDatabaseOpen());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_FALSE(previewShown()) << "the snippet's preview stays beside the lock panel";
    EXPECT_FALSE(ToolTipManager::Get().Tip() && ToolTipManager::Get().Tip()->IsShown());
}

// File > Set password... in the main window, on a plain and on an encrypted
// history: the window is named for what it does; the fields stand in their
// box beside their labels, below the warning; a plain history has no
// current password to type; the advice to back up before encrypting is
// only for a database that is not encrypted yet (an encrypted one was told
// to keep the unencrypted file it no longer has).
TEST_P(LockTest, SetPasswordDialogFromTheFileMenu)
{
    const struct
    {
        bool encrypted;
        bool german;
        const char* title;
        const char* backup;      // the second item of the warning
        const char* encrypting;  // the advice to encrypt, in its language
        const char* picture;
    } cases[] = {
        {false, false, "Set password", "2. Before encrypting the database, back up the unencrypted file",
         "Before encrypting", "set-password-plain-"},
        {true, false, "Set password", "2. Before changing or removing the password, back up the database file",
         "Before encrypting", "set-password-encrypted-"},
        {true, true, "Passwort festlegen",
         "2. Sichern Sie die Datenbankdatei, bevor Sie das Passwort ändern oder entfernen",
         "vor dem Verschlüsseln", "set-password-encrypted-de-"},
    };
    for (const auto& c : cases) {
        const bool encrypted = c.encrypted;
        SCOPED_TRACE(std::string(encrypted ? "encrypted" : "plain") + (c.german ? ", German" : ""));
        std::unique_ptr<wxLocale> language;
        if (c.german) {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(language, wxLANGUAGE_GERMAN));
        }
        SeedHistory(1, encrypted ? "secret" : "");
        m_cfg->DeleteGroup("/Tab/2");
        m_cfg->DeleteGroup("/Tab/3");
        auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
        ASSERT_TRUE(main);
        frame = main;
        auto* history = dynamic_cast<CHFrame*>(main->AllTabs().front());
        ASSERT_TRUE(history);
        main->Show();
        // As a user's menu click comes from a window on the screen: a main
        // window still being mapped would come up over the dialog.
        ASSERT_TRUE(testsupport::WaitPainted(main));
        if (encrypted) {
            history->GetLockPane()->GetPasswordField()->SetValue("secret");
            Send(history->GetLockPane()->GetUnlockButton(), wxEVT_BUTTON, PasswordFrame::ID_UNLOCK);
        }
        ASSERT_TRUE(history->IsDatabaseOpen());
        ASSERT_EQ(history->IsDatabaseEncrypted(), encrypted);

        // The dialog is modal: it is looked at from a timer inside its loop.
        bool seen = false;
        const auto paintDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            SetPasswordDlg* dlg = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<SetPasswordDlg*>(w); d && d->IsShownOnScreen())
                    dlg = d;
            if (!dlg)
                return;
            // Pumping from inside this handler does not let the dialog's
            // first paint through: the modal loop paints it between ticks.
            if (!ThemedNow(dlg) && std::chrono::steady_clock::now() < paintDeadline)
                return;
            watch.Stop();
            seen = true;
            // A failed check must still end the dialog's loop.
            struct EndModal
            {
                SetPasswordDlg* dlg;
                ~EndModal() { dlg->EndModal(wxID_CANCEL); }
            } end{dlg};
            EXPECT_TRUE(ThemedNow(dlg)) << "the dialog was not painted in its theme";
            const wxRect warning = dlg->GetWarning()->GetScreenRect();
            const wxRect box = dlg->GetCurrentField()->GetParent()->GetScreenRect();
            for (wxTextCtrl* field : {dlg->GetCurrentField(), dlg->GetNewField(), dlg->GetRepeatField()}) {
                const wxRect r = field->GetScreenRect();
                EXPECT_TRUE(box.Contains(r)) << "a field outside its box at y " << r.y;
                EXPECT_GT(r.y, warning.GetBottom()) << "a field over the warning";
            }
            EXPECT_EQ(dlg->GetCurrentField()->IsEnabled(), encrypted);
            EXPECT_EQ(dlg->GetTitle().utf8_string(), c.title);
            // The three items of the warning, whether a password is set or
            // not; read without the line breaks of its wrapping.
            wxString warningText = dlg->GetWarning()->GetLabel();
            warningText.Replace("\n", " ");
            EXPECT_TRUE(warningText.StartsWith("1. ")) << warningText;
            EXPECT_TRUE(warningText.Contains("  2. ") && warningText.Contains("  3. ")) << warningText;
            EXPECT_TRUE(warningText.Contains(wxString::FromUTF8(c.backup))) << c.backup << " is missing from: "
                                                                              << warningText;
            EXPECT_EQ(warningText.Contains(wxString::FromUTF8(c.encrypting)), !encrypted) << warningText;
            kittest::Capture(kittest::ScreenRectOf(dlg))
                .Save(std::string(c.picture) + (GetParam() ? "dark" : "light"));
        });
        watch.Start(50);
        wxCommandEvent open(wxEVT_MENU, historycmd::SetPassword);
        open.SetEventObject(main);
        main->GetEventHandler()->ProcessEvent(open);
        watch.Stop();
        EXPECT_TRUE(seen) << "File > Set password... showed no dialog";
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        wxRemoveFile(PathOf(1));
    }
}

TEST_P(LockTest, SetChangeAndRemoveTheHistoryPassword)
{
    SeedHistory(1, "");
    StartTab();
    ASSERT_TRUE(tab->IsDatabaseOpen());

    SetPasswordDlg* dlg = OpenDialog(tab);
    // A plain database: no current password; the new ones must agree.
    EXPECT_TRUE(OkEnabled(dlg));
    Fill(dlg, "x", "", "");
    EXPECT_FALSE(OkEnabled(dlg));
    Fill(dlg, "", "New", "new");
    EXPECT_FALSE(OkEnabled(dlg));
    Fill(dlg, "", "new one", "new one");
    EXPECT_TRUE(OkEnabled(dlg));
    // The toggle keeps the texts and the OK state.
    ToggleShow(dlg->GetShowPasswordBox());
    EXPECT_FALSE(Masked(dlg->GetNewField()));
    EXPECT_EQ(dlg->GetNewField()->GetValue(), "new one");
    EXPECT_EQ(dlg->GetRepeatField()->GetValue(), "new one");
    ToggleShow(dlg->GetShowPasswordBox());
    EXPECT_TRUE(Masked(dlg->GetRepeatField()));
    EXPECT_TRUE(OkEnabled(dlg));

    // Its pictures come from File > Set password... (below).
    ASSERT_TRUE(MostlyThemed(dlg)) << "the dialog is not painted in the theme";

    PressOk(dlg);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Done);
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(dlg->GetNewField()->GetValue(), "") << "fields are emptied when the dialog ends";
    dlg->Destroy();
    EXPECT_FALSE(IsPlainSqlite(PathOf(1)));
    EXPECT_EQ(RowsWithKey(PathOf(1), "new one", "log"), 3);
    // Reloaded without a password: locked, asking for the new one.
    EXPECT_FALSE(tab->IsDatabaseOpen());
    EXPECT_TRUE(tab->GetLockPane()->IsShown());
    Enter(tab->GetLockPane(), "new one");
    ASSERT_TRUE(tab->IsDatabaseOpen());

    // Change it.
    dlg = OpenDialog(tab);
    EXPECT_FALSE(OkEnabled(dlg)) << "an encrypted database needs its current password";
    Fill(dlg, "wrong", "other", "other");
    const std::string before = ReadAll(PathOf(1));
    Send(dlg, wxEVT_BUTTON, wxID_OK);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Incorrect password!");
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetCurrentField()->GetValue(), "wrong");
    EXPECT_TRUE(ReadAll(PathOf(1)) == before);
    EXPECT_TRUE(tab->IsDatabaseOpen());
    errors.clear();
    Fill(dlg, "new one", "other", "other");
    PressOk(dlg);
    dlg->Destroy();
    EXPECT_EQ(RowsWithKey(PathOf(1), "other", "log"), 3);
    EXPECT_EQ(RowsWithKey(PathOf(1), "new one", "log"), -1);
    EXPECT_FALSE(tab->IsDatabaseOpen());
    Enter(tab->GetLockPane(), "other");
    ASSERT_TRUE(tab->IsDatabaseOpen());

    // Remove it: the tab opens again at once.
    dlg = OpenDialog(tab);
    Fill(dlg, "other", "", "");
    EXPECT_TRUE(OkEnabled(dlg));
    PressOk(dlg);
    dlg->Destroy();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(IsPlainSqlite(PathOf(1)));
    EXPECT_EQ(RowsWithKey(PathOf(1), "", "log"), 3);
    EXPECT_TRUE(tab->IsDatabaseOpen());
    EXPECT_FALSE(tab->IsDatabaseEncrypted());
    EXPECT_TRUE(tab->GetList()->IsShown());
}

// Another program holds the history file (a database tool): File > Set
// password says so at once instead of calling the password wrong, whichever
// password was typed, and changes nothing. Once the file is free, a wrong
// password is wrong again and the right one changes the key.
TEST_P(LockTest, SetPasswordWhileAnotherProgramHoldsTheFileSaysSo)
{
    SeedHistory(1, "secret");
    StartTab();
    Enter(tab->GetLockPane(), "secret");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    testsupport::Child peer({LOCK_PEER, std::string(PathOf(1).utf8_str()), "secret", "signal"});
    ASSERT_TRUE(peer.WaitForStderr("held", 10s)) << peer.StderrSoFar();
    const std::string before = ReadAll(PathOf(1));
    for (const char* typed : {"secret", "wrong"}) {
        SCOPED_TRACE(typed);
        errors.clear();
        SetPasswordFromTheFileMenu(typed, "newer", true);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].StartsWith("Another program is using the history database")) << errors[0];
        EXPECT_FALSE(peer.WaitForStderr("released", 1ms)) << "the answer came only once the file was free";
        EXPECT_TRUE(tab->IsDatabaseOpen());
    }
    EXPECT_TRUE(ReadAll(PathOf(1)) == before);

    peer.Signal(SIGKILL);
    ASSERT_TRUE(peer.Wait(10s).has_value());
    errors.clear();
    SetPasswordFromTheFileMenu("wrong", "newer", true);
    EXPECT_EQ(errors, std::vector<wxString>{"Incorrect password!"});
    errors.clear();
    SetPasswordFromTheFileMenu("secret", "newer");
    EXPECT_EQ(RowsWithKey(PathOf(1), "newer", "log"), 3);
}

// Clips copied while the history is closed for its new key are kept and
// stored, in their order, once it is open again (behind the lock panel,
// once the new password is typed).
TEST_P(LockTest, ClipsCopiedWhileThePasswordChangesAreKeptInOrder)
{
    SeedHistory(1, "");
    StartTab();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    // Two copies, not one burst: the window runs on the test's clock.
    TestClock clock;
    ClipboardListener listener(clock);
    listener.UseServerTimes(false);
    // As the program hands changes on: through the capture service, to
    // this tab as the one that captures.
    capture::CaptureService& service = tab->JoinCapture();
    service.SetCatcher(tab->ResultsObserver());
    listener.SetSink(&service);
    ASSERT_TRUE(listener.Start());
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    const auto copy = [&](const std::string& text) {
        const std::string file = m_dir.File("xclip-in");
        std::ofstream(file, std::ios::binary) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
        const pid_t pid = owners.back()->Pid();
        EXPECT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }))
            << "xclip did not take the clipboard";
    };

    SetPasswordDlg* dlg = OpenDialog(tab);
    // The real change, held until both copies are made: a large history's
    // copy takes that long.
    std::atomic<bool> go{false};
    // Let go on every way out, or the dialog's end would wait for it.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> release(&go, [](std::atomic<bool>* g) {
        g->store(true);
        g->notify_all();
    });
    dlg->SetReKeyWork([&go](const wxString& path, const wxString& oldKey, const wxString& newKey,
                           ReKeyProgress* progress, const std::atomic<bool>& cancel) {
        while (!go.load() && !cancel.load())
            go.wait(false);
        return ReKeyHistoryFile(path, oldKey, newKey, progress, {});
    });
    Fill(dlg, "", "new one", "new one");
    Send(dlg, wxEVT_BUTTON, wxID_OK);
    ASSERT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Working);
    ASSERT_FALSE(tab->GetDataProvider()->IsOpen());

    copy("first while closed");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 1; }, 10s));
    clock.Advance(200);
    copy("second while closed");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 2; }, 10s));
    EXPECT_NE(tab->GetBusyNotice().Find("password changes"), wxNOT_FOUND) << tab->GetBusyNotice();
    EXPECT_TRUE(tab->GetWriteFailureNotice().empty()) << tab->GetWriteFailureNotice();
    EXPECT_TRUE(testsupport::WaitPainted(tab->GetNoticeBar()));
    testsupport::Settle();
    kittest::Capture(kittest::ScreenRectOf(frame))
        .Save(GetParam() ? "history-kept-while-password-changes-dark" : "history-kept-while-password-changes-light");

    go = true;
    go.notify_all();
    EXPECT_TRUE(PumpUntil([&] { return dlg->GetFlow().GetState() != ReKeyFlow::State::Working; }, 60s));
    EXPECT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Done);
    dlg->Destroy();
    listener.Stop();
    ASSERT_FALSE(tab->IsDatabaseOpen());
    EXPECT_EQ(tab->Capture().KeptForBusyDatabase(), 2u) << "kept behind the lock panel";

    Enter(tab->GetLockPane(), "new one");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    // Written on the store's thread, one after the other.
    ASSERT_TRUE(PumpUntil([&] {
        return tab->Capture().KeptForBusyDatabase() == 0 && !tab->Capture().IsWritingClip();
    }, 10s));
    wxSQLite3::Database db;
    db.Open(PathOf(1), "new one", SQLITE_OPEN_READONLY);
    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT title FROM log ORDER BY id");
    std::vector<wxString> titles;
    while (rs.NextRow())
        titles.push_back(rs.GetString(0));
    EXPECT_EQ(titles, (std::vector<wxString>{"clip 0", "clip 1", "clip 2", "first while closed",
                                             "second while closed"}));
    EXPECT_TRUE(tab->GetBusyNotice().empty());
    owners.clear();
}

// After File > Set password the history waits behind its lock panel for the
// password it was just given: what is copied meanwhile is kept in memory and
// stored, in its order, once that password is typed, and the notice says so.
TEST_P(LockTest, ClipsCopiedWhileTheNewPasswordIsAwaitedAreStoredAtUnlock)
{
    SeedHistory(1, "");
    StartTab();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    Copier copier(*tab, m_dir.Path());

    SetPasswordFromTheFileMenu("", "new one");
    ASSERT_FALSE(tab->IsDatabaseOpen());
    ASSERT_TRUE(tab->GetLockPane()->IsShown());

    copier.Copy("first while locked");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 1; }))
        << "a copy behind the lock panel was dropped";
    copier.Copy("second while locked");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 2; }));
    NoticeBar* notice = tab->GetNoticeBar();
    EXPECT_TRUE(notice->IsShown());
    EXPECT_NE(notice->GetMessage().Find("unlock"), wxNOT_FOUND) << notice->GetMessage();
    EXPECT_TRUE(testsupport::WaitPainted(notice));
    testsupport::Settle();
    kittest::Capture(kittest::ScreenRectOf(frame))
        .Save(GetParam() ? "history-kept-until-unlock-dark" : "history-kept-until-unlock-light");

    Enter(tab->GetLockPane(), "new one");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(PumpUntil([&] {
        return tab->Capture().KeptForBusyDatabase() == 0 && !tab->Capture().IsWritingClip();
    }, 10s));
    EXPECT_EQ(StoredTitles(PathOf(1), "new one"),
              (std::vector<wxString>{"clip 0", "clip 1", "clip 2", "first while locked", "second while locked"}));
    EXPECT_TRUE(PumpUntil([&] { return !notice->IsShown(); })) << notice->GetMessage();
}

// The clips held for the new password take at most the memory the capture
// allows them: past it the oldest go, the newest stay and are stored at the
// unlock, and the notice says how many were not saved; it goes on saying so
// after the unlock, until the next clip copied.
TEST_P(LockTest, ClipsHeldPastTheirMemoryLimitKeepTheNewestAndSaySo)
{
    SeedHistory(1, "");
    StartTab();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    Copier copier(*tab, m_dir.Path());
    SetPasswordFromTheFileMenu("", "new one");
    ASSERT_FALSE(tab->IsDatabaseOpen());

    const std::string filler(40000, 'x');
    copier.Copy("held 1 " + filler);
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 1; }));
    // Room for two such clips, not three.
    tab->Capture().SetKeptBytesLimit(tab->Capture().KeptBytes() * 5 / 2);
    for (size_t i = 2; i <= 4; ++i) {
        copier.Copy("held " + std::to_string(i) + " " + filler);
        ASSERT_TRUE(PumpUntil([&] {
            return tab->Capture().KeptForBusyDatabase() + tab->Capture().DroppedKept() == i;
        })) << "copy " << i << " was not kept";
    }
    EXPECT_EQ(tab->Capture().KeptForBusyDatabase(), 2u) << "the held clips outgrew their memory";
    NoticeBar* notice = tab->GetNoticeBar();
    EXPECT_TRUE(PumpUntil([&] {
        return notice->GetMessage().Contains("2 copied clips were not saved: the history could not be written");
    })) << notice->GetMessage();
    EXPECT_TRUE(testsupport::WaitPainted(notice));
    testsupport::Settle();
    kittest::Capture(kittest::ScreenRectOf(frame))
        .Save(GetParam() ? "history-held-clips-dropped-dark" : "history-held-clips-dropped-light");

    Enter(tab->GetLockPane(), "new one");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(PumpUntil([&] {
        return tab->Capture().KeptForBusyDatabase() == 0 && !tab->Capture().IsWritingClip();
    }, 10s));
    std::vector<wxString> heads;
    for (const wxString& title : StoredTitles(PathOf(1), "new one"))
        heads.push_back(title.Left(6));
    EXPECT_EQ(heads, (std::vector<wxString>{"clip 0", "clip 1", "clip 2", "held 3", "held 4"}));
    EXPECT_TRUE(PumpUntil([&] { return notice->GetMessage().StartsWith("2 copied clips were not saved"); }))
        << notice->GetMessage();
    EXPECT_TRUE(notice->IsShown());
    EXPECT_EQ(tab->Capture().DroppedKept(), 0u) << "the count outlived the clips it was about";
    copier.Copy("after the unlock");
    EXPECT_TRUE(PumpUntil([&] { return !notice->IsShown(); })) << notice->GetMessage();
}

// Clips copied while the history waits for the password it was just given
// live only in memory. File > Exit and the tray's Exit name them and offer
// to go back and unlock, Cancel the default: Enter there brings the window
// back with the keyboard in the lock panel's field and the clips still
// held; a quit the user then confirms ends the program. With nothing held
// (and the quit question turned off) Exit asks nothing.
TEST_P(LockTest, ExitNamesTheClipsHeldForTheNewPassword)
{
    testsupport::Trayer host;
    ASSERT_TRUE(host.WaitReady());
    enum class Way { FileMenu, TrayMenu };
    const struct
    {
        Way way;
        size_t held;
        const char* what;
    } cases[] = {
        {Way::FileMenu, 2, "File > Exit"},
        {Way::TrayMenu, 2, "the tray's Exit, the window hidden"},
        {Way::FileMenu, 0, "File > Exit with nothing held"},
    };
    m_cfg->DeleteGroup("/Tab/2");
    m_cfg->DeleteGroup("/Tab/3");
    m_cfg->Write("/Options/ExitConfirmation", false);
    m_cfg->Write("/Options/ShowIconInSystray", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf(1).utf8_string());
        SeedHistory(1, "");
        auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
        ASSERT_TRUE(main);
        frame = main;
        wxWeakRef<wxFrame> alive(main);
        tab = dynamic_cast<CHFrame*>(main->AllTabs().front());
        ASSERT_TRUE(tab);
        main->Show();
        ASSERT_TRUE(testsupport::WaitPainted(main));
        ASSERT_TRUE(tab->IsDatabaseOpen());
        std::vector<std::unique_ptr<testsupport::Child>> owners;
        if (c.held > 0) {
            SetPasswordFromTheFileMenu("", "new one");
            ASSERT_FALSE(tab->IsDatabaseOpen());
            for (size_t i = 1; i <= c.held; ++i) {
                const std::string file = m_dir.File("xclip-in");
                std::ofstream(file, std::ios::binary) << "held " << i;
                owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
                    "xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
                ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == i; }, 10s))
                    << "copy " << i << " was not held";
            }
        }
        if (c.way == Way::TrayMenu) {
            ASSERT_TRUE(PumpUntil([&] { return main->TrayIcon() != nullptr; }));
            main->HideMainWindow();
            ASSERT_TRUE(PumpUntil([&] { return !main->IsShown(); }));
        }
        const auto exit = [&] {
            wxCommandEvent e(wxEVT_MENU, c.way == Way::FileMenu ? int(framecmd::Exit) : int(CTrayIcon::ID_EXIT));
            if (c.way == Way::FileMenu) {
                e.SetEventObject(main);
                main->GetEventHandler()->ProcessEvent(e);
            } else {
                main->TrayIcon()->ProcessEvent(e);
            }
        };
        if (c.held > 0) {
            kittest::BoxWatch back(c.way == Way::FileMenu ? (GetParam() ? "quit-held-clips-dark" : "quit-held-clips-light")
                                                          : "",
                                   kittest::TypeKey{WXK_RETURN});
            exit();
            ASSERT_FALSE(back.seen.message.empty()) << "the program quit without a word about the held clips";
            EXPECT_NE(back.seen.message.Find("2 copied clips"), wxNOT_FOUND) << back.seen.message;
            EXPECT_NE(back.seen.message.Find("unlock"), wxNOT_FOUND) << back.seen.message;
            EXPECT_FALSE(back.seen.keyLeftItOpen);
            EXPECT_TRUE(PumpUntil([&] { return main->IsShownOnScreen(); })) << "the window did not come back";
            EXPECT_TRUE(main->IsCurrentTab(tab));
            EXPECT_TRUE(tab->GetLockPane()->IsShown());
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tab->GetLockPane()->GetPasswordField(); }))
                << "the keyboard is not in the password field";
            EXPECT_EQ(tab->Capture().KeptForBusyDatabase(), c.held);
            kittest::BoxWatch quit("", wxID_OK);
            exit();
        } else {
            kittest::BoxWatch none("", wxID_CANCEL);
            exit();
            none.Stop();
            EXPECT_TRUE(none.seen.message.empty()) << none.seen.message;
        }
        // The frame goes at the next idle time, as the program's loop runs it.
        EXPECT_TRUE(PumpUntil([&] {
            if (alive && wxTheApp)
                wxTheApp->ProcessIdle();
            return !alive;
        })) << "the program did not quit";
        frame = nullptr;
        tab = nullptr;
        owners.clear();
    }
}

// File > Lock keeps nothing copied afterwards (only what the clipboard holds
// at the unlock is taken, as at every opening), and once the history is
// locked no notice promises to keep new clips. A clip that was waiting for
// another program's lock on the file before is still stored at the unlock.
TEST_P(LockTest, ALockTheUserAsksForKeepsNoNewClipsAndSaysSo)
{
    SeedHistory(1, "secret");
    StartTab();
    Enter(tab->GetLockPane(), "secret");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    Copier copier(*tab, m_dir.Path());

    auto other = std::make_unique<wxSQLite3::Database>();
    other->Open(PathOf(1), "secret");
    other->ExecuteUpdate("BEGIN EXCLUSIVE");
    copier.Copy("copied while the file was held");
    ASSERT_TRUE(PumpUntil([&] { return !tab->GetBusyNotice().empty(); }, 10s));
    EXPECT_EQ(tab->Capture().KeptForBusyDatabase(), 1u);

    wxCommandEvent lock(wxEVT_MENU, historycmd::LockDatabase);
    lock.SetEventObject(tab);
    tab->GetEventHandler()->ProcessEvent(lock);
    ASSERT_FALSE(tab->IsDatabaseOpen());
    NoticeBar* notice = tab->GetNoticeBar();
    EXPECT_EQ(notice->GetMessage().Find("New clips are kept"), wxNOT_FOUND) << notice->GetMessage();
    EXPECT_NE(notice->GetMessage().Find("not kept"), wxNOT_FOUND) << notice->GetMessage();

    copier.Copy("copied while locked");
    copier.Copy("on the clipboard at the unlock");

    other->ExecuteUpdate("COMMIT");
    other.reset();
    Enter(tab->GetLockPane(), "secret");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(PumpUntil([&] {
        return tab->Capture().KeptForBusyDatabase() == 0 && !tab->Capture().IsWritingClip();
    }, 10s));
    EXPECT_EQ(StoredTitles(PathOf(1), "secret"),
              (std::vector<wxString>{"clip 0", "clip 1", "clip 2", "copied while the file was held",
                                     "on the clipboard at the unlock"}))
        << "only the clip kept before the lock and the clipboard at the unlock go in";
}

TEST_P(LockTest, FailedChangeIsReportedAndChangesNothing)
{
    SeedHistory(1, "old");
    StartTab();
    Enter(tab->GetLockPane(), "old");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    auto* provider = static_cast<MyDataProvider*>(tab->GetDataProvider());
    const uint64_t workerBefore = provider->GetSearchWorkerSerial();

    SetPasswordDlg* dlg = OpenDialog(tab);
    // The real change, stopped part-way as a full disk would stop it.
    dlg->SetReKeyWork([](const wxString& path, const wxString& oldKey, const wxString& newKey,
                        ReKeyProgress* progress, const std::atomic<bool>&) {
        int slices = 0;
        return ReKeyHistoryFile(path, oldKey, newKey, progress, [&] { return ++slices < 1; });
    });
    Fill(dlg, "old", "new", "new");
    const std::string before = ReadAll(PathOf(1));
    PressOk(dlg);
    EXPECT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Failed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Find("could not be changed"), wxNOT_FOUND) << errors[0];
    EXPECT_EQ(errors[0].Find("old"), wxNOT_FOUND) << "no password in the message";
    EXPECT_EQ(errors[0].Find("new\n"), wxNOT_FOUND);
    EXPECT_TRUE(dlg->IsShown()) << "the dialog stays for another try";
    EXPECT_TRUE(dlg->GetCurrentField()->IsEnabled());
    EXPECT_TRUE(ReadAll(PathOf(1)) == before);

    // The tab works on with the old key, its search worker started again.
    ASSERT_EQ(tab->GetDataProvider(), provider);
    EXPECT_TRUE(provider->IsOpen());
    EXPECT_TRUE(provider->HasSearchWorker());
    EXPECT_NE(provider->GetSearchWorkerSerial(), workerBefore);
    EXPECT_EQ(provider->GetClipCounts().clips, 3);
    dlg->Destroy();
}

TEST_P(LockTest, ADialogThatGoesMidChangeStopsAndJoinsItsWorker)
{
    SeedHistory(1, "old");
    StartTab();
    Enter(tab->GetLockPane(), "old");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    SetPasswordDlg* dlg = OpenDialog(tab);
    std::atomic<bool> started{false};
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // A change that only the dialog's cancel ends, standing for a long copy.
    dlg->SetReKeyWork([&started, ended](const wxString&, const wxString&, const wxString&, ReKeyProgress*,
                                       const std::atomic<bool>& cancel) {
        started = true;
        started.notify_all();
        cancel.wait(false);
        ended->store(true);
        ReKeyResult stopped;
        stopped.code = 9;
        return stopped;
    });
    Fill(dlg, "old", "new", "new");
    const std::string before = ReadAll(PathOf(1));
    Send(dlg, wxEVT_BUTTON, wxID_OK);
    ASSERT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Working);
    started.wait(false);
    delete dlg;
    EXPECT_TRUE(ended->load()) << "the worker outlived its dialog";
    EXPECT_TRUE(ReadAll(PathOf(1)) == before);
}

TEST_P(LockTest, PasswordTypedInOneTabUnlocksTheOthersThatShareIt)
{
    SeedHistory(1, "shared");
    SeedHistory(2, "shared");
    SeedHistory(3, "different");
    auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
    ASSERT_TRUE(main);
    frame = main;
    // The main window makes its tabs from the configuration.
    std::vector<CHFrame*> tabs;
    for (MyTabFrameBase* t : main->AllTabs())
        if (auto* history = dynamic_cast<CHFrame*>(t))
            tabs.push_back(history);
    ASSERT_EQ(tabs.size(), 3u);
    main->Notebook()->SetSelection(size_t(main->Notebook()->GetPageIndex(tabs[0])));
    ASSERT_TRUE(main->IsCurrentTab(tabs[0]));
    main->Show();
    for (CHFrame* t : tabs)
        ASSERT_FALSE(t->IsDatabaseOpen());

    tabs[0]->GetLockPane()->SetShowError([this](const wxString& m) { errors.push_back(m); });
    Enter(tabs[0]->GetLockPane(), "wrong");
    EXPECT_EQ(errors.size(), 1u);
    for (CHFrame* t : tabs)
        EXPECT_FALSE(t->IsDatabaseOpen());

    Enter(tabs[0]->GetLockPane(), "shared");
    EXPECT_TRUE(tabs[0]->IsDatabaseOpen());
    EXPECT_TRUE(tabs[1]->IsDatabaseOpen()) << "the same password is offered to the other locked tab";
    EXPECT_FALSE(tabs[2]->IsDatabaseOpen());
    EXPECT_TRUE(tabs[2]->GetLockPane()->IsShown());
}

// File > Lock all databases, chosen with the keyboard in the menu bar, from
// every tab of a window with two and with three tabs that all have a
// password: every tab is locked, and the tab that was current stays current.
TEST_P(LockTest, LockAllFromTheFileMenuLocksEveryTabAndKeepsTheCurrentOne)
{
    enum Kind { History, Snippets };
    const std::vector<std::vector<Kind>> layouts = {{History, Snippets}, {Snippets, History, Snippets}};
    for (const std::vector<Kind>& kinds : layouts) {
        for (size_t current = 0; current < kinds.size(); ++current) {
            SCOPED_TRACE(wxString::Format("%zu tabs, Lock all from tab %zu", kinds.size(), current + 1).utf8_string());
            for (int n = 1; n <= 3; ++n)
                m_cfg->DeleteGroup(wxString::Format("/Tab/%d", n));
            for (size_t i = 0; i < kinds.size(); ++i) {
                const int n = int(i) + 1;
                wxRemoveFile(PathOf(n));
                m_cfg->Write(wxString::Format("/Tab/%d/DBPath", n), PathOf(n));
                if (kinds[i] == History) {
                    m_cfg->Write(wxString::Format("/Tab/%d/type", n), 1);
                    SeedHistory(n, "secret");
                } else {
                    SeedSnippets(n, "secret");
                }
            }
            auto* main = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
            ASSERT_TRUE(main);
            frame = main;
            const std::vector<MyTabFrameBase*> tabs = main->AllTabs();
            ASSERT_EQ(tabs.size(), kinds.size());
            main->Show();
            main->Raise();
            ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen() && main->IsActive(); }));

            // The password typed in one tab opens the others.
            main->Notebook()->SetSelection(0);
            auto* history = dynamic_cast<CHFrame*>(tabs[0]);
            auto* snippets = dynamic_cast<SNFrame*>(tabs[0]);
            PasswordFrame* pane = history ? history->GetLockPane() : snippets ? snippets->GetLockPane() : nullptr;
            ASSERT_TRUE(pane);
            pane->SetShowError([this](const wxString& m) { errors.push_back(m); });
            Enter(pane, "secret");
            for (MyTabFrameBase* t : tabs)
                ASSERT_TRUE(t->IsDatabaseOpen()) << t->GetConfigPath();

            main->Notebook()->SetSelection(current);
            tabs[current]->SetFocusToTree();
            ASSERT_TRUE(PumpUntil([&] { return main->IsCurrentTab(tabs[current]) && main->IsActive(); }));
            wxMenuBar* bar = main->GetMenuBar();
            ASSERT_TRUE(bar);
            wxMenu* file = bar->GetMenu(0);
            ASSERT_EQ(wxStripMenuCodes(bar->GetMenuLabel(0)), "File");
            wxUIActionSimulator keys;
            keys.Char('f', wxMOD_ALT);
            ASSERT_TRUE(PumpUntil([&] { return platform::gtk::IsMenuShown(file->m_menu); })) << "Alt+F opened no menu";
            // Two items answer to L: the second press goes on to Lock all.
            keys.Char('l');
            keys.Char('l');
            keys.Char(WXK_RETURN);
            ASSERT_TRUE(PumpUntil([&] { return !platform::gtk::IsMenuShown(file->m_menu); }));
            EXPECT_TRUE(PumpUntil([&] {
                return std::none_of(tabs.begin(), tabs.end(), [](MyTabFrameBase* t) { return t->IsDatabaseOpen(); });
            })) << "a tab was left open";
            for (size_t i = 0; i < tabs.size(); ++i)
                EXPECT_FALSE(tabs[i]->IsDatabaseOpen()) << "tab " << i + 1 << " is still open";
            EXPECT_TRUE(main->IsCurrentTab(tabs[current])) << "another tab became current";
            EXPECT_EQ(main->Notebook()->GetSelection(), int(current));
            EXPECT_TRUE(errors.empty());

            testsupport::DestroyAndWait(frame);
            frame = nullptr;
        }
    }
}

TEST_P(LockTest, SetChangeAndRemoveTheSnippetStorePassword)
{
    const wxString path = wxString::FromUTF8(m_dir.File("snippets.db"));
    {
        wxSQLite3::Database db;
        db.Open(path, wxString());
        db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                         "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                         "default '',data TEXT not null default '',description TEXT not null default '');");
        db.ExecuteUpdate("INSERT INTO common(name, data) VALUES('greeting', 'hello'), ('bye', 'see you');");
    }
    frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(300, 200));
    auto* snippets = new SnippetTabStub(frame, path);
    snippets->LoadDatabase(wxString());
    frame->Show();
    ASSERT_TRUE(snippets->IsDatabaseOpen());

    struct Step
    {
        const char* current;
        const char* fresh;
        bool openAfter;
    };
    const Step steps[] = {{"", "s1", false}, {"s1", "s2", false}, {"s2", "", true}};
    for (const Step& s : steps) {
        if (!snippets->IsDatabaseOpen())
            snippets->LoadDatabase(wxString::FromUTF8(steps[&s - steps - 1].fresh));
        ASSERT_TRUE(snippets->IsDatabaseOpen()) << s.current;
        SetPasswordDlg* dlg = OpenDialog(snippets);
        Fill(dlg, s.current, s.fresh, s.fresh);
        ASSERT_TRUE(OkEnabled(dlg)) << s.current;
        PressOk(dlg);
        EXPECT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Done);
        dlg->Destroy();
        EXPECT_TRUE(errors.empty());
        const wxString fresh = wxString::FromUTF8(s.fresh);
        EXPECT_EQ(IsPlainSqlite(path), fresh.empty()) << s.fresh;
        EXPECT_EQ(RowsWithKey(path, fresh, "common"), 2) << s.fresh;
        EXPECT_EQ(snippets->IsDatabaseOpen(), s.openAfter) << "reloaded without a password";
    }
}

// File > Set password on a history that is reached through a link: the
// new key goes to the file the history really is, the link stays a link to
// it, and no readable copy of the clips is left anywhere. A file with a
// second name (a hard link) is refused with the reason, since that name
// would keep every clip readable. The file the history is, however it is
// reached, is its owner's alone.
TEST_P(LockTest, SetPasswordThroughALinkLeavesNoReadableCopy)
{
    enum class Reached { Directly, ByLink, ByRelativeLink, ByHardLink };
    const struct
    {
        Reached reached;
        const char* what;
    } cases[] = {
        {Reached::Directly, "the file in the data folder"},
        {Reached::ByLink, "a symbolic link to a file elsewhere"},
        {Reached::ByRelativeLink, "a relative symbolic link"},
        {Reached::ByHardLink, "a second name of the file"},
    };
    namespace fs = std::filesystem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir.File("data"));
        fs::remove_all(m_dir.File("elsewhere"));
        fs::create_directories(m_dir.File("data"));
        const std::string name = PathOf(1).utf8_string();
        const std::string real = c.reached == Reached::Directly ? name : m_dir.File("elsewhere/clips.db");
        SeedHistoryAt(wxString::FromUTF8(real), "");
        chmod(real.c_str(), 0644);
        switch (c.reached) {
        case Reached::Directly: break;
        case Reached::ByLink: ASSERT_EQ(symlink(real.c_str(), name.c_str()), 0); break;
        case Reached::ByRelativeLink: ASSERT_EQ(symlink("../elsewhere/clips.db", name.c_str()), 0); break;
        case Reached::ByHardLink: ASSERT_EQ(link(real.c_str(), name.c_str()), 0); break;
        }
        const auto mode = [&] {
            struct stat st{};
            return stat(real.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
        };
        // Every file under the test's folder that shows a clip's text.
        const auto readable = [&] {
            std::vector<std::string> found;
            for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path()))
                if (entry.is_regular_file() && !entry.is_symlink() &&
                    ReadAll(wxString::FromUTF8(entry.path().string())).find("clip 0") != std::string::npos)
                    found.push_back(entry.path().string());
            return found;
        };

        StartTab();
        ASSERT_TRUE(tab->IsDatabaseOpen());
        EXPECT_EQ(mode(), 0600u) << "a history opened through a link is not private";

        errors.clear();
        SetPasswordFromTheFileMenu("", "new one", c.reached == Reached::ByHardLink);
        if (c.reached == Reached::ByHardLink) {
            // Told why, in the dialog, naming the file; and nothing changed:
            // both names still open without a key.
            ASSERT_EQ(errors.size(), 1u) << "the refusal was not told";
            for (const wxString& words : {wxString::Format("\"%s\"", wxString::FromUTF8(name)),
                                          wxString("another name elsewhere (a hard link)"),
                                          wxString("so the password was not changed"),
                                          wxString("Remove the other name")})
                EXPECT_NE(errors[0].Find(words), wxNOT_FOUND) << "no \"" << words << "\" in: " << errors[0];
            EXPECT_TRUE(IsPlainSqlite(wxString::FromUTF8(real)));
            EXPECT_EQ(RowsWithKey(PathOf(1), "", "log"), 3);
            EXPECT_TRUE(tab->IsDatabaseOpen());
        } else {
            if (c.reached != Reached::Directly) {
                struct stat st{};
                ASSERT_EQ(lstat(name.c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
            }
            EXPECT_FALSE(IsPlainSqlite(wxString::FromUTF8(real))) << "the file the link names keeps no key";
            EXPECT_EQ(RowsWithKey(wxString::FromUTF8(real), "new one", "log"), 3);
            EXPECT_EQ(readable(), std::vector<std::string>{}) << "a readable copy of the clips is left";
            EXPECT_TRUE(tab->GetLockPane()->IsShown());
            Enter(tab->GetLockPane(), "new one");
            EXPECT_TRUE(tab->IsDatabaseOpen()) << "the new password does not open the history";
        }
        EXPECT_EQ(mode(), 0600u);
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

// A history file that no password opens (its header damaged, the file cut
// short, or no database at all) is said to be damaged in the tab, and no
// lock panel asks for a password; an encrypted history still asks for its
// own. An encrypted file cut at a page's end cannot be told from a whole
// one without its key: its password is asked, and once typed the tab says
// the file is damaged instead of calling the password wrong. The file is
// left as it was.
TEST_P(LockTest, ADamagedHistoryIsToldAndAsksForNoPassword)
{
    const auto cutTo = [](std::function<std::uintmax_t(std::uintmax_t)> size) {
        return [size](const wxString& p) {
            const std::filesystem::path path = p.utf8_string();
            std::filesystem::resize_file(path, size(std::filesystem::file_size(path)));
        };
    };
    const auto to = [](std::uintmax_t n) { return [n](std::uintmax_t) { return n; }; };
    const auto less = [](std::uintmax_t n) { return [n](std::uintmax_t size) { return size - n; }; };
    const auto overwrite = [](const wxString& path, size_t at, const std::string& bytes) {
        std::fstream f(path.utf8_string(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.write(bytes.data(), std::streamsize(bytes.size()));
    };
    std::mt19937 random(7);
    const auto noise = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& b : bytes)
            b = char(random() & 0xff);
        return bytes;
    };
    const struct
    {
        const char* what;
        const char* key; // the history as it was before the damage
        std::function<void(const wxString&)> damage;
        bool damaged;
        bool picture = false;
        const char* shot = "history-damaged"; // the picture's name
        bool opens = false;
        const char* thenPassword = nullptr; // typed into the lock panel, which then tells the damage
    } cases[] = {
        {"an encrypted history", "secret", [](const wxString&) {}, false},
        {"a whole plain history", "", [](const wxString&) {}, false, false, "", true},
        {"a plain history cut to 1000 bytes", "", cutTo(to(1000)), true, true, "history-cut-short"},
        {"a plain history cut to its header", "", cutTo(to(100)), true},
        {"a plain history cut to its first page", "", cutTo(to(65536)), true},
        {"a plain history cut by its last page", "", cutTo(less(65536)), true},
        {"an encrypted history cut to 1000 bytes", "secret", cutTo(to(1000)), true},
        {"an encrypted history cut by one byte", "secret", cutTo(less(1)), true},
        {"an encrypted history cut by its last page", "secret", cutTo(less(65536)), false, false, "", false,
         "secret"},
        {"a plain history whose first bytes are zeros", "",
         [&](const wxString& p) { overwrite(p, 0, std::string(16, '\0')); }, true, true},
        {"a plain history whose header is noise", "", [&](const wxString& p) { overwrite(p, 0, noise(100)); }, true},
        {"a plain history whose header fields are zeros", "",
         [&](const wxString& p) { overwrite(p, 16, std::string(84, '\0')); }, true},
        {"an encrypted history whose page size is zeros", "secret",
         [&](const wxString& p) { overwrite(p, 16, std::string(8, '\0')); }, true},
        {"a file of noise", "", [&](const wxString& p) {
             std::ofstream(p.utf8_string(), std::ios::binary | std::ios::trunc) << noise(65536);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf(1).utf8_string());
        SeedHistory(1, c.key);
        c.damage(PathOf(1));
        const std::string before = ReadAll(PathOf(1));

        testsupport::LogCapture log;
        StartTab();
        std::vector<wxString> panelErrors;
        tab->GetLockPane()->SetShowError([&](const wxString& m) { panelErrors.push_back(m); });
        EXPECT_EQ(tab->IsDatabaseOpen(), c.opens);
        NoticeBar* notice = tab->GetNoticeBar();
        bool toldDamaged = notice->IsShown() && notice->GetMessage().Contains("damaged");
        EXPECT_EQ(tab->GetLockPane()->IsShown(), !c.damaged && !c.opens) << notice->GetMessage();
        EXPECT_EQ(toldDamaged, c.damaged) << notice->GetMessage();
        if (c.thenPassword) {
            Enter(tab->GetLockPane(), c.thenPassword);
            toldDamaged = notice->IsShown() && notice->GetMessage().Contains("damaged");
            EXPECT_TRUE(toldDamaged) << notice->GetMessage().utf8_string();
            EXPECT_FALSE(tab->GetLockPane()->IsShown()) << "the password is asked again";
            EXPECT_FALSE(tab->IsDatabaseOpen());
        }
        EXPECT_TRUE(panelErrors.empty()) << panelErrors.front().utf8_string();
        // The damage is told in words, not as the database's raw error.
        EXPECT_EQ(log.ErrorText(wxLOG_Warning), "");
        EXPECT_TRUE(ReadAll(PathOf(1)) == before) << "the file was changed";
        if (c.picture && toldDamaged) {
            // Told while the tab was still being made: wrapped again to
            // the tab's width once laid out.
            EXPECT_TRUE(PumpUntil([&] { return notice->GetSize().y < tab->GetClientSize().y / 2; }))
                << "the notice fills the tab: " << notice->GetSize().y;
            EXPECT_TRUE(testsupport::WaitPainted(notice));
            testsupport::Settle();
            kittest::Capture(kittest::ScreenRectOf(frame))
                .Save(std::string(c.shot) + (GetParam() ? "-dark" : "-light"));
        }
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

// A clip still on its way to the file when OK starts a new password (its
// write waiting, as a large clip's does) is not written into the file that
// the re-keyed copy replaces: it is kept and stored once the new password
// is typed, after the clips before it.
TEST_P(LockTest, AClipOnItsWayToTheFileWhenThePasswordChangesIsKept)
{
    SeedHistory(1, "");
    StartTab();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    Copier copier(*tab, m_dir.Path());
    // Another program's write keeps the clip's writer waiting.
    auto other = std::make_unique<wxSQLite3::Database>();
    other->Open(PathOf(1), wxString());
    other->ExecuteUpdate("BEGIN IMMEDIATE");
    copier.Copy("on its way at OK");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().IsWritingClip(); }));

    SetPasswordDlg* dlg = OpenDialog(tab);
    std::atomic<bool> go{false};
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> release(&go, [](std::atomic<bool>* g) {
        g->store(true);
        g->notify_all();
    });
    std::atomic<bool> writerRuns{false};
    const wxString path = PathOf(1);
    const auto landedInTheOldFile = [path] {
        try {
            wxSQLite3::Database db;
            db.Open(path, wxString(), SQLITE_OPEN_READONLY);
            return db.ExecuteScalar("SELECT count(*) FROM log WHERE title = 'on its way at OK';") > 0;
        } catch (const wxSQLite3::Exception&) {
            return false;
        }
    };
    dlg->SetReKeyWork([&](const wxString& file, const wxString& oldKey, const wxString& newKey,
                          ReKeyProgress* progress, const std::atomic<bool>& cancel) {
        while (!go.load() && !cancel.load())
            go.wait(false);
        int stepsAfterCopy = 0;
        return ReKeyHistoryFile(file, oldKey, newKey, progress, [&] {
            // The last step comes after the copy has let go of the file,
            // before the copy replaces it: the worst moment for the other
            // program to let go, with a writer still at work on the file.
            if (progress->done.load() < progress->total.load() || ++stepsAfterCopy < 2)
                return true;
            other->ExecuteUpdate("COMMIT");
            if (writerRuns.load())
                testsupport::WaitUntil(landedInTheOldFile, 10s);
            return true;
        });
    });
    Fill(dlg, "", "new one", "new one");
    Send(dlg, wxEVT_BUTTON, wxID_OK);
    ASSERT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Working);
    writerRuns = tab->Capture().IsWritingClip();
    // The next copy, made while the change runs, is what the clipboard
    // holds at the unlock: only the one before it can go missing.
    copier.Copy("copied during the change");
    ASSERT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == 2; }));
    go = true;
    go.notify_all();
    EXPECT_TRUE(PumpUntil([&] { return dlg->GetFlow().GetState() != ReKeyFlow::State::Working; }, 60s));
    EXPECT_EQ(dlg->GetFlow().GetState(), ReKeyFlow::State::Done);
    dlg->Destroy();
    other.reset();

    ASSERT_FALSE(tab->IsDatabaseOpen());
    Enter(tab->GetLockPane(), "new one");
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(PumpUntil([&] {
        return tab->Capture().KeptForBusyDatabase() == 0 && !tab->Capture().IsWritingClip();
    }, 10s));
    EXPECT_EQ(StoredTitles(PathOf(1), "new one"),
              (std::vector<wxString>{"clip 0", "clip 1", "clip 2", "on its way at OK", "copied during the change"}))
        << "the clip written while the password changed was lost";
}

INSTANTIATE_TEST_SUITE_P(Theme, LockTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });
