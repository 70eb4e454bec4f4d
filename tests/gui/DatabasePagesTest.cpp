// The database tab pages of the options dialog with a recording stand-in
// for the main window's tabs: the tab list commands keep the groups, the
// tree and the notebook in step; refused changes write nothing and the
// toggle reverts; what acts at once and what waits for OK; the in-memory
// switch saving to a file (a forced failure leaves the old file as it
// was); the retention question with a count taken later; emptying keeps
// starred clips; screenshots of both page kinds with the Actions menu.

#include "KitShots.h"
#include "QuietOptionsHost.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/program/ConfigFile.h"
#include "kit/FluentToggle.h"
#include "kit/ThemedMenus.h"
#include "options/COPDatabaseCH.h"
#include "options/COPDatabaseSN.h"
#include "options/COptionsDlg.h"
#include "options/DatabaseTabsHost.h"
#include "options/OptionsHost.h"
#include "options/OptionsTree.h"
#include "platform/GtkTheme.h"
#include "platform/ToolbarGeometry.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <csignal>
#include <deque>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kittest;

namespace {

// A command event as a click or a key sends it.
void Send(wxWindow* window, wxEventType type)
{
    wxCommandEvent event(type, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FakeHost : public QuietOptionsHost
{
public:
    FakeHost(const std::string& folder, DatabaseTabsHost& tabs) : QuietOptionsHost(folder), m_tabs(tabs) {}
    DatabaseTabsHost* DatabaseTabs() override { return &m_tabs; }

private:
    DatabaseTabsHost& m_tabs;
};

// The main window's tabs as a list of groups in notebook order, with one
// real in-memory history behind the history tab.
class FakeTabs : public DatabaseTabsHost
{
public:
    explicit FakeTabs(const wxString& dataFolder) : folders{"/prog/", dataFolder, false} {}

    TabPathContext Folders() const override { return folders; }
    int ToolbarStyle() const override { return 7; }
    DatabaseTabState State(const wxString& group) override
    {
        DatabaseTabState s;
        s.loaded = TabIndex(group) >= 0;
        s.open = s.loaded && !locked.count(group);
        s.writable = s.open;
        s.path = paths[group];
        return s;
    }
    bool LoadTab(const wxString& group, bool load) override
    {
        log.push_back(wxString(load ? "load " : "remove ") + group);
        if (load) {
            if (TabIndex(group) < 0)
                notebook.push_back(group); // order is not what these tests look at on load
            return true;
        }
        if (notebook.size() == 1)
            return false; // the main window's own refusal
        std::erase(notebook, group);
        return true;
    }
    void RetargetTabs(const std::vector<tabedit::Rename>& renames) override
    {
        std::vector<wxString> next = notebook;
        for (const tabedit::Rename& r : renames)
            for (size_t i = 0; i < notebook.size(); ++i)
                if (notebook[i] == r.from)
                    next[i] = r.to;
        notebook = next;
    }
    int TabIndex(const wxString& group) override
    {
        for (size_t i = 0; i < notebook.size(); ++i)
            if (notebook[i] == group)
                return int(i);
        return -1;
    }
    void MoveTabLeft(const wxString& group) override
    {
        const int i = TabIndex(group);
        ASSERT_GT(i, 0);
        std::swap(notebook[size_t(i)], notebook[size_t(i) - 1]);
    }
    void ApplyInterfaceFont() override {}
    void SetTabTitle(const wxString& group, const wxString& title) override
    {
        log.push_back("title " + group + " " + title);
    }
    void SetDatabasePath(const wxString& group, const wxString& path) override
    {
        paths[group] = path;
        log.push_back("path " + group + " " + path);
    }
    void ReloadTab(const wxString& group) override { log.push_back("reload " + group); }
    void ShowSetPassword(wxWindow*, const wxString&) override {}
    bool OpenFolder(const wxString& folder) override
    {
        log.push_back("open " + folder);
        return true;
    }
    void CountHistory(const wxString&, const wxString& file, int days,
                      std::function<void(const HistoryFileInfo&)> done) override
    {
        HistoryFileInfo info;
        if (file.empty()) {
            const ClipCounts c = history.GetClipCounts();
            info.clips = c.clips;
            info.starred = c.starred;
            info.expiredImages = expired;
        } else {
            info = MyDataProvider::ReadFileInfo(file, days);
        }
        ++counts;
        wxTheApp->CallAfter([done, info] { done(info); });
    }
    bool EmptyHistory(const wxString&) override { return history.EmptyLog(); }
    bool SaveHistoryToFile(const wxString&, const wxString& path) override { return history.SaveDBToFile(path); }
    void SetStoredItemCount(const wxString&, long) override {}
    void RunCleanupWizard() override { log.push_back("cleanup"); }
    void SetReadOnly(const wxString& group, bool on) override { log.push_back("readonly " + group + (on ? " 1" : " 0")); }
    void WatchFile(const wxString&, bool) override {}
    void SetNotifyOnUpdate(const wxString&, bool) override {}
    bool MakeBackupNow(const wxString&) override { return true; }
    void RestoreBackup(wxWindow*, const wxString&) override {}
    int Ask(wxWindow*, const wxString& text, const wxString&, long) override
    {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return wxCANCEL;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    wxString ChooseFile(wxWindow*, const wxString&, const wxString&, const wxString&, bool save) override
    {
        log.push_back(save ? "save dialog" : "open dialog");
        return chosen;
    }
    wxString ChooseFolder(wxWindow*, const wxString&, const wxString&) override { return chosen; }

    TabPathContext folders;
    std::vector<wxString> notebook;
    std::set<wxString> locked;
    std::map<wxString, wxString> paths;
    std::vector<wxString> log;
    std::vector<wxString> questions;
    std::deque<int> answers;
    wxString chosen;
    int expired = 0;
    int counts = 0;
    MyDataProvider history;
};

class DatabasePages : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam()));
        ApplyThemeToToolkit(); // the menus take the theme from the toolkit's style
        SetInterfaceFontScale(1.0);
        ASSERT_TRUE(tabs.history.Open(":memory:", ""));
    }
    void TearDown() override
    {
        if (dialog)
            testsupport::DestroyAndWait(dialog);
        delete wxConfigBase::Set(nullptr);
        SetInterfaceFontScale(0);
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
    }
    void OpenConfig(const std::string& lines)
    {
        delete wxConfigBase::Set(nullptr);
        std::ofstream(path) << lines;
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
        ASSERT_NE(wxConfigBase::Get(false), nullptr);
        for (const TabGroup& g : ReadTabGroups(*wxConfigBase::Get()))
            if (g.active)
                tabs.notebook.push_back(g.group);
    }
    void OpenDialog()
    {
        dialog = new COptionsDlg(nullptr, host);
        dialog->Show();
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
    }
    // "group=text" of every database page in tree order.
    wxString Pages()
    {
        wxString out;
        for (COPDatabaseBase* p : dialog->DatabasePages())
            out << p->Group().Mid(5) << "=" << dialog->Tree()->GetItemText(p->TreeItem()) << " ";
        return out.Trim();
    }
    wxString Notebook()
    {
        wxString out;
        for (const wxString& g : tabs.notebook)
            out << g.Mid(5) << " ";
        return out.Trim();
    }
    wxString Names()
    {
        wxString out;
        for (const TabGroup& g : ReadTabGroups(*wxConfigBase::Get()))
            out << g.group.Mid(5) << ":" << g.name << (g.active ? "" : "-") << " ";
        return out.Trim();
    }
    COPDatabaseBase* PageNamed(const wxString& name)
    {
        for (COPDatabaseBase* p : dialog->DatabasePages())
            if (p->NameField()->GetValue() == name)
                return p;
        return nullptr;
    }
    void Click(COPDatabaseBase* page, int tool)
    {
        ASSERT_TRUE(page->ToolBar()->GetToolEnabled(tool)) << tool;
        page->RunCommand(tool);
    }
    void ExpectMoveTools()
    {
        const auto pages = dialog->DatabasePages();
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->ToolBar()->GetToolEnabled(COPDatabaseBase::ID_MOVE_UP), i > 0) << i;
            EXPECT_EQ(pages[i]->ToolBar()->GetToolEnabled(COPDatabaseBase::ID_MOVE_DOWN), i + 1 < pages.size()) << i;
        }
    }

    testsupport::TempDir dir;
    std::string path = dir.File("kestrivon.cfg");
    FakeTabs tabs{wxString::FromUTF8(dir.Path()) + "/"};
    FakeHost host{dir.Path(), tabs};
    COptionsDlg* dialog = nullptr;
};

const char* kTabs = "[Tab/1]\ntype=1\nTabName=H\n"
                    "[Tab/2]\ntype=2\nTabName=A\nDBPath=/d/a.sdb\n"
                    "[Tab/3]\ntype=2\nTabName=B\nDBPath=/d/b.sdb\nActive=0\n"
                    "[Tab/4]\ntype=2\nTabName=C\nDBPath=/d/c.sdb\n";

} // namespace

INSTANTIATE_TEST_SUITE_P(Themes, DatabasePages, testsupport::LightAndDark(), testsupport::LightOrDark);

TEST_P(DatabasePages, TabListCommandsKeepGroupsTreeAndNotebookInStep)
{
    OpenConfig(kTabs);
    OpenDialog();
    EXPECT_EQ(Pages(), "1=H (Clipboard history) 2=A (Snippets) 3=B (Snippets) 4=C (Snippets)");
    EXPECT_EQ(Notebook(), "1 2 4");
    ExpectMoveTools();

    // Past an inactive tab: the groups change, the notebook order does not.
    Click(PageNamed("C"), COPDatabaseBase::ID_MOVE_UP);
    EXPECT_EQ(Names(), "1:H 2:A 3:C 4:B-");
    EXPECT_EQ(Pages(), "1=H (Clipboard history) 2=A (Snippets) 3=C (Snippets) 4=B (Snippets)");
    EXPECT_EQ(Notebook(), "1 2 3");
    EXPECT_EQ(dialog->Tree()->GetSelection(), PageNamed("C")->TreeItem());
    // Both active: the tabs exchange their places too.
    Click(PageNamed("C"), COPDatabaseBase::ID_MOVE_UP);
    EXPECT_EQ(Names(), "1:H 2:C 3:A 4:B-");
    EXPECT_EQ(Notebook(), "1 2 3"); // group 2 (C) now stands left of group 3 (A)
    EXPECT_EQ(tabs.TabIndex("/Tab/2"), 1);
    EXPECT_FALSE(wxConfigBase::Get()->HasGroup("/Tab/TEMPTEMPTEMP"));
    ExpectMoveTools();

    // Delete A (group 3): the later group moves down, its page follows.
    tabs.answers = {wxOK, wxNO};
    Click(PageNamed("A"), COPDatabaseBase::ID_DELETE_TAB);
    EXPECT_EQ(Names(), "1:H 2:C 3:B-");
    EXPECT_EQ(Notebook(), "1 2");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog->DatabasePages().size() == 3; }));
    EXPECT_EQ(Pages(), "1=H (Clipboard history) 2=C (Snippets) 3=B (Snippets)");
    ExpectMoveTools();
    // A later change on the renumbered page reaches its new group.
    PageNamed("B")->NameField()->ChangeValue("B2");
    PageNamed("B2")->SaveTabName();
    EXPECT_EQ(Names(), "1:H 2:C 3:B2-");

    // New tab (from the history page): the next number, selected, loaded.
    const wxString file = wxString::FromUTF8(dir.File("neu ü.sdb"));
    tabs.chosen = file;
    Click(PageNamed("H"), COPDatabaseBase::ID_NEW_TAB);
    EXPECT_EQ(Names(), wxString::FromUTF8("1:H 2:C 3:B2- 4:neu ü"));
    EXPECT_EQ(Notebook(), "1 2 4");
    EXPECT_EQ(dialog->Tree()->GetSelection(), PageNamed(wxString::FromUTF8("neu ü"))->TreeItem());
    ExpectMoveTools();
    // The same file again under another spelling: refused, nothing written.
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    tabs.chosen = wxString::FromUTF8(dir.File("sub/../neu ü.sdb"));
    wxConfigBase::Get()->Flush();
    const std::string flushed = ReadFile(path);
    Click(PageNamed("H"), COPDatabaseBase::ID_NEW_TAB);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.back(), "The selected database is already used by another tab.");
    wxConfigBase::Get()->Flush();
    EXPECT_EQ(ReadFile(path), flushed);
    EXPECT_EQ(dialog->DatabasePages().size(), 4u);
    // A name differing only in letter case is another file here: a tab of
    // its own.
    const size_t errors = host.errors.size();
    tabs.chosen = wxString::FromUTF8(dir.File("NEU Ü.sdb"));
    Click(PageNamed("H"), COPDatabaseBase::ID_NEW_TAB);
    EXPECT_EQ(host.errors.size(), errors) << host.errors.back();
    EXPECT_EQ(Names(), wxString::FromUTF8("1:H 2:C 3:B2- 4:neu ü 5:NEU Ü"));
    EXPECT_EQ(dialog->DatabasePages().size(), 5u);
}

// Changes that would break the tab list are refused before anything is
// written, and the toggle shows what is in force.
TEST_P(DatabasePages, RefusedChangesWriteNothing)
{
    OpenConfig("[Tab/1]\ntype=1\nactive=0\n[Tab/2]\ntype=2\nTabName=A\nDBPath=/d/a.sdb\n"
               "[Tab/3]\ntype=2\nTabName=B\nDBPath=/d/b.sdb\n[Tab/TEMPTEMPTEMP]\nleft=1\n");
    OpenDialog();
    auto snapshot = [&] {
        wxConfigBase::Get()->Flush();
        return ReadFile(path);
    };
    const std::string before = snapshot();

    // A leftover temporary group: the move is refused and says why.
    PageNamed("B")->RunCommand(COPDatabaseBase::ID_MOVE_UP);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].Find("TEMPTEMPTEMP"), wxNOT_FOUND) << host.errors[0];
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Notebook(), "2 3");
    EXPECT_EQ(PageNamed("B")->Group(), "/Tab/3");

    // Deactivating B leaves A: allowed. Then A is the only active tab.
    FluentToggle* activeB = PageNamed("B")->ActiveToggle();
    activeB->SetValue(false);
    Send(activeB, wxEVT_CHECKBOX);
    EXPECT_FALSE(wxConfigBase::Get()->ReadBool("/Tab/3/active", true));
    EXPECT_EQ(Notebook(), "2");
    const std::string oneActive = snapshot();
    FluentToggle* activeA = PageNamed("A")->ActiveToggle();
    activeA->SetValue(false);
    Send(activeA, wxEVT_CHECKBOX);
    EXPECT_TRUE(activeA->GetValue());
    EXPECT_EQ(snapshot(), oneActive);
    EXPECT_EQ(Notebook(), "2");
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_NE(host.errors[1].Find("only active tab"), wxNOT_FOUND);
    // Deleting it is refused the same way, after the two questions.
    tabs.answers = {wxOK, wxNO};
    PageNamed("A")->RunCommand(COPDatabaseBase::ID_DELETE_TAB);
    EXPECT_EQ(snapshot(), oneActive);
    EXPECT_EQ(host.errors.size(), 3u);
    EXPECT_EQ(dialog->DatabasePages().size(), 3u);
}

TEST_P(DatabasePages, AtOnceAndAtOk)
{
    OpenConfig(kTabs);
    OpenDialog();
    COPDatabaseBase* a = PageNamed("A");
    auto* sn = dynamic_cast<COPDatabaseSN*>(a);
    ASSERT_NE(sn, nullptr);
    // The name is written when confirmed, whatever closes the dialog later.
    a->NameField()->ChangeValue("Work");
    Send(a->NameField(), wxEVT_TEXT_ENTER);
    EXPECT_EQ(wxConfigBase::Get()->Read("/Tab/2/TabName"), "Work");
    EXPECT_EQ(dialog->Tree()->GetItemText(a->TreeItem()), "Work (Snippets)");
    EXPECT_NE(std::find(tabs.log.begin(), tabs.log.end(), "title /Tab/2 Work"), tabs.log.end());

    // Numbers and toggles wait for OK; out-of-range numbers are limited.
    sn->PeriodField()->ChangeValue("250");
    sn->KeepField()->ChangeValue("-1");
    sn->ReadOnlyToggle()->SetValue(true);
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/2/Period"));
    EXPECT_FALSE(wxConfigBase::Get()->ReadBool("/Tab/2/ReadOnly", false));
    tabs.log.clear();
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Tab/2/Period", 0), 100);
    EXPECT_EQ(sn->PeriodField()->GetValue(), "100");
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/2/StoreXBackups"));
    EXPECT_EQ(sn->KeepField()->GetValue(), "-1");
    EXPECT_TRUE(wxConfigBase::Get()->ReadBool("/Tab/2/ReadOnly", false));
    EXPECT_NE(std::find(tabs.log.begin(), tabs.log.end(), "readonly /Tab/2 1"), tabs.log.end());
    // The name was written once, at Enter; OK finds nothing new.
    EXPECT_EQ(std::count_if(tabs.log.begin(), tabs.log.end(), [](const wxString& s) { return s.StartsWith("title"); }),
              0);

    // A history file chosen with Browse waits for OK; a folder that does
    // not exist is refused and says why.
    auto* ch = dynamic_cast<COPDatabaseCH*>(PageNamed("H"));
    ASSERT_NE(ch, nullptr);
    tabs.chosen = wxString::FromUTF8(dir.File("missing/x.db"));
    wxWindow* browse = wxWindow::FindWindowByName("DBPathBrowse", ch);
    ASSERT_NE(browse, nullptr);
    Send(browse, wxEVT_BUTTON);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_NE(host.errors.back().Find("does not exist"), wxNOT_FOUND) << host.errors.back();
    EXPECT_TRUE(ch->NewPath().empty());
    tabs.chosen = wxString::FromUTF8(dir.File("other history.db"));
    Send(browse, wxEVT_BUTTON);
    EXPECT_EQ(ch->NewPath(), tabs.chosen);
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/1/DBPath"));
    EXPECT_FALSE(ch->ActionsMenu()->FindItem(COPDatabaseBase::ID_EMPTY_DB)->IsEnabled());
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_EQ(wxConfigBase::Get()->Read("/Tab/1/DBPath"), tabs.chosen);
    EXPECT_EQ(tabs.paths["/Tab/1"], tabs.chosen);
}

TEST_P(DatabasePages, ATabNeverNamedShowsItsBuiltInTitle)
{
    OpenConfig("[Tab/1]\ntype=1\n[Tab/2]\ntype=2\nTabName=A\nDBPath=/d/a.sdb\n");
    OpenDialog();
    COPDatabaseBase* history = PageNamed("Clipboard history");
    ASSERT_NE(history, nullptr) << "the name field is empty for a tab never named";
    EXPECT_EQ(dialog->Tree()->GetItemText(history->TreeItem()), "Clipboard history");
    // Shown, not stored: leaving the field writes nothing.
    history->SaveTabName();
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/1/TabName"));
    EXPECT_EQ(std::count_if(tabs.log.begin(), tabs.log.end(), [](const wxString& s) { return s.StartsWith("title"); }),
              0);
    // An edit is a name like any other.
    history->NameField()->ChangeValue("Work");
    history->SaveTabName();
    EXPECT_EQ(wxConfigBase::Get()->Read("/Tab/1/TabName"), "Work");
    EXPECT_EQ(dialog->Tree()->GetItemText(history->TreeItem()), "Work (Clipboard history)");
}

TEST_P(DatabasePages, InMemorySwitchAndSaveToAFile)
{
    OpenConfig(kTabs);
    OpenDialog();
    auto* ch = dynamic_cast<COPDatabaseCH*>(PageNamed("H"));
    ASSERT_NE(ch, nullptr);
    auto toggle = [&](bool on) {
        ch->InMemoryToggle()->SetValue(on);
        Send(ch->InMemoryToggle(), wxEVT_CHECKBOX);
    };
    // Cancel changes nothing; OK switches at once.
    tabs.answers = {wxCANCEL};
    toggle(true);
    EXPECT_FALSE(ch->InMemoryToggle()->GetValue());
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/1/InMemoryDB"));
    tabs.answers = {wxOK};
    toggle(true);
    EXPECT_TRUE(wxConfigBase::Get()->ReadBool("/Tab/1/InMemoryDB", false));
    EXPECT_EQ(tabs.paths["/Tab/1"], ":memory:");
    EXPECT_FALSE(ch->ActionsMenu()->FindItem(COPDatabaseBase::ID_SET_PASSWORD)->IsEnabled());

    // Captured meanwhile: enough to outgrow the file size limit below.
    tabs.history.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('kept');");
    tabs.history.GetDatabase()->ExecuteUpdate(
        "INSERT INTO log(title, description) VALUES('big', hex(randomblob(200000)));");
    const std::string target = dir.File("saved ü.db");
    std::ofstream(target) << "the old file";

    // Writing fails (a file size limit): the old file stays, the history
    // stays in memory and the toggle on.
    {
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        tabs.answers = {wxYES};
        tabs.chosen = wxString::FromUTF8(target);
        toggle(false);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_NE(std::find(tabs.log.begin(), tabs.log.end(), "save dialog"), tabs.log.end());
    EXPECT_TRUE(ch->InMemoryToggle()->GetValue());
    EXPECT_EQ(ReadFile(target), "the old file");
    EXPECT_TRUE(wxConfigBase::Get()->ReadBool("/Tab/1/InMemoryDB", false));
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Tab/1/DBPath"));
    ASSERT_FALSE(host.errors.empty());
    EXPECT_NE(host.errors.back().Find("could not be saved"), wxNOT_FOUND);
    EXPECT_EQ(tabs.paths["/Tab/1"], ":memory:");

    // Again without the limit: the clips are in the file, which becomes the tab's.
    tabs.answers = {wxYES};
    toggle(false);
    EXPECT_FALSE(ch->InMemoryToggle()->GetValue());
    EXPECT_FALSE(wxConfigBase::Get()->ReadBool("/Tab/1/InMemoryDB", true));
    EXPECT_EQ(wxConfigBase::Get()->Read("/Tab/1/DBPath"), wxString::FromUTF8(target));
    EXPECT_EQ(tabs.paths["/Tab/1"], wxString::FromUTF8(target));
    const HistoryFileInfo info = MyDataProvider::ReadFileInfo(wxString::FromUTF8(target), 0);
    EXPECT_EQ(info.status, HistoryFileInfo::Read);
    EXPECT_EQ(info.clips, 2);
}

TEST_P(DatabasePages, RetentionAsksWithTheCountTakenLater)
{
    OpenConfig(kTabs);
    OpenDialog();
    auto* ch = dynamic_cast<COPDatabaseCH*>(PageNamed("H"));
    ASSERT_NE(ch, nullptr);
    ch->RetentionToggle()->SetValue(true);
    ch->RetentionDays()->SetValue(10);
    // No expired images: nothing is asked, OK goes through once counted.
    tabs.expired = 0;
    EXPECT_FALSE(dialog->RunOk());
    EXPECT_TRUE(ch->IsCounting());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !dialog->IsShown(); }));
    EXPECT_TRUE(tabs.questions.empty());
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Tab/1/ImageRetentionDays", 0), 10);

    // Shortened with three expired images: asked with the count; No keeps
    // the dialog open and writes nothing.
    dialog->Show();
    ch->RetentionDays()->SetValue(5);
    tabs.expired = 3;
    tabs.answers = {wxNO};
    EXPECT_FALSE(dialog->RunOk());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !tabs.questions.empty() && !ch->IsCounting(); }));
    EXPECT_EQ(tabs.questions.back(), "The next cleanup will permanently delete 3 images from the history.");
    testsupport::PumpPending();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Tab/1/ImageRetentionDays", 0), 10);
    // Raising it asks nothing.
    ch->RetentionDays()->SetValue(20);
    const int counted = tabs.counts;
    EXPECT_TRUE(dialog->RunOk());
    EXPECT_EQ(tabs.counts, counted);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Tab/1/ImageRetentionDays", 0), 20);
}

TEST_P(DatabasePages, EmptyDatabaseKeepsStarredClips)
{
    OpenConfig(kTabs);
    OpenDialog();
    auto* ch = dynamic_cast<COPDatabaseCH*>(PageNamed("H"));
    ASSERT_NE(ch, nullptr);
    tabs.history.GetDatabase()->ExecuteUpdate(
        "INSERT INTO log(title) VALUES('a'); INSERT INTO log(title) VALUES('b');"
        "INSERT INTO log(title, starred) VALUES('starred', 1);");
    ASSERT_EQ(tabs.history.GetClipCounts().clips, 3);
    tabs.answers = {wxCANCEL};
    ch->RunCommand(COPDatabaseBase::ID_EMPTY_DB);
    EXPECT_EQ(tabs.history.GetClipCounts().clips, 3);
    tabs.answers = {wxOK};
    ch->RunCommand(COPDatabaseBase::ID_EMPTY_DB);
    EXPECT_EQ(tabs.questions.back(), "Delete all clips from the database except starred clips?");
    const ClipCounts after = tabs.history.GetClipCounts();
    EXPECT_EQ(after.clips, 1);
    EXPECT_EQ(after.starred, 1);
}

// The arrow of the Actions tool, clicked with the mouse: the menu drops
// down under the tool, left-aligned with it, as it does for the tool
// itself, on both page kinds.
TEST_P(DatabasePages, ActionsArrowDropsTheMenuUnderTheTool)
{
    OpenConfig(kTabs);
    OpenDialog();
    for (const char* name : {"H", "A"}) {
        SCOPED_TRACE(name);
        COPDatabaseBase* page = PageNamed(name);
        dialog->Tree()->SelectItem(page->TreeItem());
        ASSERT_TRUE(testsupport::PumpUntil([&] { return page->IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        const wxPoint toolbarAt = page->ToolBar()->GetScreenPosition();
        const int tool = page->ToolBar()->GetToolPos(COPDatabaseBase::ID_ACTIONS);
        int tx = 0, ty = 0, tw = 0, th = 0;
        ASSERT_TRUE(platform::ToolItemBounds(page->ToolBar()->GetHandle(), tool, tx, ty, tw, th));
        wxMenu* menu = page->ActionsMenu();
        platform::gtk::MenuGeometry shown;
        wxTimer watch;
        const wxLongLong deadline = wxGetLocalTimeMillis() + 5000;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (platform::gtk::IsMenuShown(menu->m_menu)) {
                testsupport::Settle();
                shown = platform::gtk::ShownMenuGeometry(menu->m_menu);
            }
            if (shown.width > 0 || wxGetLocalTimeMillis() > deadline) {
                watch.Stop();
                platform::gtk::PopdownMenu(menu->m_menu);
            }
        });
        watch.Start(50);
        wxUIActionSimulator mouse;
        mouse.MouseMove(toolbarAt.x + tx + tw - 4, toolbarAt.y + ty + th / 2);
        mouse.MouseClick();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !watch.IsRunning(); }, std::chrono::seconds(10)));
        ASSERT_GT(shown.width, 0) << "the arrow dropped no menu";
        EXPECT_NEAR(shown.x, toolbarAt.x + tx, 2) << "the menu is not under the tool";
        EXPECT_NEAR(shown.y, toolbarAt.y + ty + th, 4);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !platform::gtk::IsMenuShown(menu->m_menu); }));
    }
}

// Both page kinds with their Actions menu open.
TEST_P(DatabasePages, ScreenshotsWithTheActionsMenu)
{
    OpenConfig(kTabs);
    tabs.locked.insert("/Tab/4");
    OpenDialog();
    const UiTheme& theme = GetUiTheme();
    for (const char* name : {"H", "A"}) {
        SCOPED_TRACE(name);
        COPDatabaseBase* page = PageNamed(name);
        dialog->Tree()->SelectItem(page->TreeItem());
        ASSERT_TRUE(testsupport::PumpUntil([&] { return page->IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        const wxPoint toolbarAt = page->ToolBar()->GetScreenPosition();
        const int tool = page->ToolBar()->GetToolPos(COPDatabaseBase::ID_ACTIONS);
        int tx = 0, ty = 0, tw = 0, th = 0;
        ASSERT_TRUE(platform::ToolItemBounds(page->ToolBar()->GetHandle(), tool, tx, ty, tw, th));
        Shot shot;
        bool painted = false;
        wxMenu* menu = page->ActionsMenu();
        const platform::ScreenRect area = ScreenRectOf(dialog);
        wxTimer watch;
        const wxLongLong deadline = wxGetLocalTimeMillis() + 5000;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (platform::gtk::IsMenuShown(menu->m_menu)) {
                testsupport::Settle();
                shot = Capture(area);
                painted = true;
            }
            if (painted || wxGetLocalTimeMillis() > deadline) {
                watch.Stop();
                platform::gtk::PopdownMenu(menu->m_menu);
            }
        });
        watch.Start(50);
        page->ShowActionsMenu();
        watch.Stop();
        ASSERT_TRUE(painted) << "the Actions menu never appeared";
        shot.Save(wxString("options-database-") + (std::string(name) == "H" ? "history-" : "snippets-") +
                  testsupport::ThemeName(GetParam()));
        // The menu drops down left-aligned under the Actions tool.
        EXPECT_EQ(shot.At(toolbarAt.x + tx + 8, toolbarAt.y + ty + th + 8), theme.SurfaceBackground);
        // Its first entries are written in it.
        EXPECT_GT(shot.CountOther({toolbarAt.x + tx + 8, toolbarAt.y + ty + th + 8, 80, 40}, theme.SurfaceBackground),
                  20);
    }
}
