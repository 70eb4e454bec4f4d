// The user's changes from the main window while the history's own search
// holds the file: star, label, edit, move and delete, by their keys. Under the file's rollback journal a commit waits for every
// reader, longer than the window's connection waits; the change must not be
// lost or told as another program's lock, but made once the search has let
// go. The search's read is held at its first row until the test lets it go,
// so that no machine is too slow or too quick for the moment.

#include "gui/HistoryMainWindow.h"

#include "HistoryTestClips.h"
#include "gui/KitShots.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/EditClipDlg.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <wx/fileconf.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Stops a search's list query at its first row while shut: the search's
// connection then holds the file. Never on the GUI thread.
struct SearchGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool shut = false;
    int entered = 0;
    std::thread::id gui;
} g_gate;

int HoldSearchRow(unsigned event, void*, void* statement, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    static const char kListQuery[] = "SELECT id, title, type, starred, url FROM log WHERE";
    if (event != SQLITE_TRACE_ROW || !sql || std::strncmp(sql, kListQuery, sizeof kListQuery - 1) != 0)
        return 0;
    std::unique_lock<std::mutex> lock(g_gate.mutex);
    if (!g_gate.shut || std::this_thread::get_id() == g_gate.gui)
        return 0;
    ++g_gate.entered;
    g_gate.changed.notify_all();
    g_gate.changed.wait(lock, [] { return !g_gate.shut; });
    return 0;
}

int AddSearchGate(sqlite3* db, char**, const sqlite3_api_routines*)
{
    // The main connection gets the store's own trace in its place.
    sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &HoldSearchRow, nullptr);
    return SQLITE_OK;
}

class ChangesDuringSearch : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        g_gate.gui = std::this_thread::get_id();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AddSearchGate));
    }
    static void TearDownTestSuite() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&AddSearchGate)); }

    void SetUp() override
    {
        m_cfg = std::make_unique<wxFileConfig>("kestrivon", "", m_dir.File("kestrivon.cfg"), "",
                                               wxCONFIG_USE_LOCAL_FILE);
        wxConfigBase::Set(m_cfg.get());
    }
    void TearDown() override
    {
        EndCase();
        wxConfigBase::Set(nullptr);
    }
    void EndCase()
    {
        OpenGate();
        EXPECT_TRUE(window.Destroy());
    }

    std::string Db() const { return m_dir.File("history/case" + std::to_string(caseNumber) + ".db"); }

    // Three clips, the newest last.
    void Seed()
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(Db()),
                                               {"oldest clip", "middle clip", "newest clip"}));
    }

    void StartWindow()
    {
        m_cfg->Write("/Options/ShowTooltipInMainWindow", 0);
        ASSERT_TRUE(window.Start(m_dir.Path(), *m_cfg, Db()));
        ASSERT_TRUE(window.ShowWithCtrlD());
    }

    // Shuts the gate; the search the typed text starts stops at its first
    // row, holding the file.
    void SearchHeld(const std::string& text)
    {
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(g_gate.mutex);
            g_gate.shut = true;
            before = g_gate.entered;
        }
        historywindow::Window::Type({"type " + text});
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                std::lock_guard<std::mutex> lock(g_gate.mutex);
                return g_gate.entered > before;
            },
            10s));
    }
    static void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(g_gate.mutex);
            g_gate.shut = false;
        }
        g_gate.changed.notify_all();
    }

    // What the file holds, read on a connection of its own.
    std::string Stored(const char* sql) const
    {
        HistoryDatabaseConnection db;
        db.Open(wxString::FromUTF8(Db()), wxString(), SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(5000);
        wxSQLite3::ResultSet rs = db.ExecuteQuery(sql);
        std::string text;
        while (rs.NextRow())
            text += (text.empty() ? "" : " ") + rs.GetString(0).utf8_string();
        return text;
    }

    bool Told() const
    {
        return window.NoticeSaysHeld() || tab->IsWaitingForHistoryLock() || tab->GetProvider()->IsLockMet();
    }
    // The list's rows as "title*" (starred) from the top.
    std::string Rows() const
    {
        std::string rows;
        CHTreeCtrl* list = tab->GetList();
        for (size_t i = 0; i < list->GetRowCount(); ++i) {
            const CHTreeCtrl::MyItemData* data = list->GetMyItemData(list->GetItemAtRow(i));
            rows += (rows.empty() ? "" : ", ") + list->GetItemText(list->GetItemAtRow(i)).utf8_string() +
                    (data && data->starred ? "*" : "");
        }
        return rows;
    }
    bool EditorShown() const
    {
        const EditClipDlg* editor = EditClipDlg::FindOpen(tab, 3);
        return editor && editor->IsShown();
    }
    // No search posted or reading, no change kept, the delete written, the
    // editor closed.
    bool Settled() const
    {
        const MyDataProvider* provider = tab->GetProvider();
        return !tab->IsSearchRunning() && !tab->IsSearchPending() && !provider->HasHeldChanges() &&
               !provider->GetSearchWorker()->IsSearching() && !tab->ClipCommands().IsDeleteRunning() &&
               !EditorShown();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxFileConfig> m_cfg;
    int caseNumber = 0;
    historywindow::Window window;
    CHFrame*& tab = window.tab;
};

struct ChangeCase
{
    const char* name;
    // Typed after the search text: Backspace erases it, which stops the
    // search while its read still holds the file.
    bool erased;
    std::vector<std::string> keys;
    const char* query;    // what the file holds afterwards
    const char* expected;
};

// The list shows the newest clip last, selected, when the window shows.
const ChangeCase kCases[] = {
    {"Alt+1 stars the newest clip while the search reads", false, {"alt+1"},
     "SELECT starred FROM log WHERE title = 'newest clip'", "1"},
    {"Alt+1 once the search text was erased", true, {"alt+1"}, "SELECT starred FROM log WHERE title = 'newest clip'",
     "1"},
    {"Alt+4 gives it the first label", false, {"alt+4"}, "SELECT tags FROM log WHERE title = 'newest clip'",
     ",Important,"},
    // The editor opens with its title field in focus; Ctrl+Enter stores
    // the clip with it.
    {"F2, a new title and Ctrl+Enter in the editor", false, {"F2", "ctrl+a", "type edited title", "ctrl+Return"},
     "SELECT title FROM log WHERE id = 3", "edited title"},
    // Refused while a search is under way, as before.
    {"Ctrl+Up moves it up once the search text was erased", true, {"ctrl+Up"},
     "SELECT title FROM log ORDER BY id DESC", "middle clip newest clip oldest clip"},
    {"Ctrl+Delete deletes it", false, {"Down", "ctrl+Delete"}, "SELECT title FROM log ORDER BY id DESC",
     "middle clip oldest clip"},
};

TEST_F(ChangesDuringSearch, TheChangeIsMadeOnceTheSearchLetsGo)
{
    for (const ChangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Seed();
        StartWindow();
        testsupport::LogCapture log;
        SearchHeld("clip");
        if (c.erased)
            historywindow::Window::Type({"BackSpace", "BackSpace", "BackSpace", "BackSpace"});
        historywindow::Window::Type(c.keys);
        bool told = Told();
        OpenGate();
        const bool settled = testsupport::PumpUntil(
            [&] {
                told = told || Told();
                return Settled();
            },
            10s);
        EXPECT_TRUE(settled) << "search " << tab->IsSearchRunning() << tab->IsSearchPending() << " held "
                             << tab->GetProvider()->HasHeldChanges() << " reading "
                             << tab->GetProvider()->GetSearchWorker()->IsSearching() << " delete "
                             << tab->ClipCommands().IsDeleteRunning() << " editor " << EditorShown();
        EXPECT_EQ(Stored(c.query), c.expected) << "list: " << Rows();
        EXPECT_FALSE(told || log.Has("held by another program")) << "told as another program's lock";
        EXPECT_EQ(log.ErrorText(), "");
        EndCase();
        ++caseNumber;
    }
}

} // namespace

namespace {

// Another program holding the history file with a write lock, as a database
// tool's BEGIN IMMEDIATE does: the history is still read, nothing else
// writes it until the test lets go.
class ChangesUnderLock : public ChangesDuringSearch
{
public:
    void Hold()
    {
        peer = std::make_unique<testsupport::Child>(
            std::vector<std::string>{LOCK_PEER, Db(), "", "signal", "10000", "immediate"});
        ASSERT_TRUE(peer->WaitForStderr("held", 10s)) << peer->StderrSoFar();
    }
    void Release()
    {
        if (!peer)
            return;
        peer->Signal(SIGTERM);
        EXPECT_TRUE(peer->WaitForStderr("released", 10s)) << peer->StderrSoFar();
        peer->Wait(10s);
        peer.reset();
    }
    void TearDown() override
    {
        Release();
        ChangesDuringSearch::TearDown();
    }
    // The notice above the list says the file is held and a change waits.
    bool ToldWaiting() const
    {
        return window.NoticeSaysHeld() &&
               tab->GetNoticeBar()->GetMessage().Contains("1 change you made is kept and made as soon as");
    }

    std::unique_ptr<testsupport::Child> peer;
};

struct HeldCase
{
    const char* name;
    bool searching; // the history's own search reads meanwhile
    std::vector<std::string> keys;
    const char* query;  // what the file holds
    const char* before; // while the other program holds it
    const char* after;  // once it let go
    const char* list;   // the rows then
};

const HeldCase kHeldCases[] = {
    {"Alt+1 stars the newest clip", false, {"alt+1"}, "SELECT starred FROM log WHERE title = 'newest clip'", "0",
     "1", "oldest clip, middle clip, newest clip*"},
    {"Alt+1 while the search reads", true, {"alt+1"}, "SELECT starred FROM log WHERE title = 'newest clip'", "0",
     "1", "oldest clip, middle clip, newest clip*"},
    {"Alt+4 gives it the first label", false, {"alt+4"}, "SELECT tags FROM log WHERE title = 'newest clip'", ",",
     ",Important,", "oldest clip, middle clip, newest clip*"},
    {"Alt+4 while the search reads", true, {"alt+4"}, "SELECT tags FROM log WHERE title = 'newest clip'", ",",
     ",Important,", "oldest clip, middle clip, newest clip*"},
    {"Ctrl+Delete deletes it", false, {"Down", "ctrl+Delete"}, "SELECT title FROM log ORDER BY id DESC",
     "newest clip middle clip oldest clip", "middle clip oldest clip", "oldest clip, middle clip"},
    {"Ctrl+Delete while the search reads", true, {"Down", "ctrl+Delete"}, "SELECT title FROM log ORDER BY id DESC",
     "newest clip middle clip oldest clip", "middle clip oldest clip", "oldest clip, middle clip"},
    {"F2, a new title and Ctrl+Enter in the editor", false, {"F2", "ctrl+a", "type edited title", "ctrl+Return"},
     "SELECT title FROM log WHERE id = 3", "newest clip", "edited title", "oldest clip, middle clip, edited title"},
    // Refused while a search is under way, as before.
    {"Ctrl+Up moves it up", false, {"ctrl+Up"}, "SELECT title FROM log ORDER BY id DESC",
     "newest clip middle clip oldest clip", "middle clip newest clip oldest clip",
     "oldest clip, newest clip, middle clip"},
};

} // namespace

// The user's changes by their keys while another program holds the file:
// the list goes on showing what the file holds, the notice above it says a
// change waits, and once the other program lets go the change is in the
// file and the list shows it.
TEST_F(ChangesUnderLock, TheChangeWaitsForTheOtherProgramAndTheListShowsTheFile)
{
    for (const HeldCase& c : kHeldCases) {
        SCOPED_TRACE(c.name);
        Seed();
        StartWindow();
        testsupport::LogCapture log;
        const std::string shown = Rows();
        Hold();
        if (c.searching)
            SearchHeld("clip");
        historywindow::Window::Type(c.keys);
        // The rows as the user sees them at every turn of the loop until the
        // notice says the change waits.
        std::string differed;
        const bool told = testsupport::PumpUntil(
            [&] {
                if (differed.empty() && Rows() != shown)
                    differed = Rows();
                return ToldWaiting() && !EditorShown();
            },
            10s);
        EXPECT_TRUE(told) << "notice \"" << tab->GetNoticeBar()->GetMessage() << "\"";
        EXPECT_EQ(differed, "") << "the list showed a change the file did not hold";
        if (caseNumber == 0 && told) {
            ASSERT_TRUE(testsupport::WaitPainted(window.frame));
            kittest::Capture(kittest::ScreenRectOf(window.frame)).Save("history-held-change-notice");
        }
        EXPECT_EQ(Stored(c.query), c.before);
        // The File > Exit question would name it.
        EXPECT_EQ(tab->ClipsHeldInMemory().changes, 1u);
        OpenGate();
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] { return !tab->IsSearchRunning() && !tab->GetProvider()->GetSearchWorker()->IsSearching(); }, 10s));
        EXPECT_EQ(Rows(), shown) << "the search's rows showed a change the file did not hold";
        EXPECT_TRUE(ToldWaiting());
        EXPECT_EQ(Stored(c.query), c.before);

        Release();
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] { return Stored(c.query) == c.after && Rows() == c.list && !window.NoticeSaysHeld(); }, 10s))
            << "file \"" << Stored(c.query) << "\", list \"" << Rows() << "\", notice \""
            << tab->GetNoticeBar()->GetMessage() << "\"";
        EXPECT_EQ(log.ErrorText(), "");
        EndCase();
        ++caseNumber;
    }
}

// The other program holds the file until the window goes: the change that
// waited is told lost, and the file is as it was.
TEST_F(ChangesUnderLock, AChangeStillWaitingWhenTheWindowGoesIsTold)
{
    Seed();
    StartWindow();
    Hold();
    historywindow::Window::Type({"alt+1"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ToldWaiting(); }, 10s))
        << "notice \"" << tab->GetNoticeBar()->GetMessage() << "\"";
    testsupport::LogCapture log;
    EXPECT_TRUE(window.Destroy());
    EXPECT_NE(log.ErrorText().find("1 change you made to the history was not made: another program was using the "
                                   "history database."),
              std::string::npos)
        << log.All();
    EXPECT_EQ(Stored("SELECT starred FROM log WHERE title = 'newest clip'"), "0");
}
