// The history tab: its database made private on first start, clipboard
// changes from other X clients becoming the newest rows (and committed
// rows), repeats, Smart Capture, the storage limit, image expiry through
// the daily timer's path, an encrypted history without its key, the time
// from a change to its committed row, and pictures of the tab.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/program/ShellPaths.h"
#include "core/history/MyDataProvider.h"
#include <sqlite3.h>
#include "history/CHFrame.h"
#include "gui/HistoryTestClips.h"
#include "history/CHTreeCtrl.h"
#include "kit/NoticeBar.h"
#include "tools/PasswordFrame.h"
#include "gui/KitShots.h"
#include "platform/Clipboard.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/TestClock.h"
#include "support/HistoryTabFixture.h"
#include "support/LogCapture.h"
#include "support/PngData.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using testsupport::PumpUntil;

struct Row
{
    int id = 0;
    int type = 0;
    wxString title;
};

// The list's rows, newest first.
std::vector<Row> Rows(CHTreeCtrl* list)
{
    std::vector<Row> rows;
    for (wxTreeItemId item = list->GetNewestItem(); item.IsOk(); item = list->GetOlderItem(item))
        rows.push_back({list->GetMyItemId(item), list->GetMyItemType(item), list->GetItemText(item)});
    return rows;
}

// The newest row's title; empty while the list has no rows (it may be
// refilled while a test waits on it).
wxString NewestTitle(CHTreeCtrl* list)
{
    const wxTreeItemId newest = list->GetNewestItem();
    return newest.IsOk() ? list->GetItemText(newest) : wxString();
}

// Titles of the committed clips, newest first, read on a connection of our own.
std::vector<wxString> CommittedTitles(const wxString& path)
{
    std::vector<wxString> titles;
    HistoryDatabaseConnection db;
    db.Open(path, wxString(), SQLITE_OPEN_READONLY);
    auto rows = db.ExecuteQuery("SELECT title FROM log ORDER BY id DESC");
    while (rows.NextRow())
        titles.push_back(rows.GetString(0));
    return titles;
}

std::string SmallPng(uint32_t w, uint32_t h)
{
    std::vector<std::uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0x20;
        pixels[i + 1] = 0x90;
        pixels[i + 2] = 0xE0;
        pixels[i + 3] = 0xFF;
    }
    const auto png = testsupport::EncodePng(w, h, pixels);
    return std::string(png.begin(), png.end());
}

// The notice above the list shows the whole message: every wrapped line
// within the strip, the strip within the tab.
::testing::AssertionResult NoticeFullyShown(CHFrame* tab, const wxString& message)
{
    NoticeBar* bar = tab->GetNoticeBar();
    if (!testsupport::PumpUntil([&] { return bar->IsShownOnScreen() && !bar->Lines().empty(); }))
        return ::testing::AssertionFailure() << "the notice is not shown";
    // The strip gets its height in a later layout pass than the one that
    // showed it; what counts is the layout it settles in.
    testsupport::PumpUntil([&] {
        return bar->TextBottom() <= bar->GetClientSize().y && bar->GetRect().GetBottom() < tab->GetList()->GetRect().y;
    });
    testsupport::Settle();
    wxString shown;
    for (const wxString& line : bar->Lines())
        shown += (shown.empty() ? "" : " ") + line;
    // Lines break at blanks; runs of blanks count as one.
    wxString expected = message;
    while (expected.Replace("  ", " ") > 0) {
    }
    if (shown != expected)
        return ::testing::AssertionFailure() << "shows \"" << shown.utf8_string() << "\"";
    if (bar->Lines().size() < 2)
        return ::testing::AssertionFailure() << "a long message was not wrapped";
    if (bar->TextBottom() > bar->GetClientSize().y)
        return ::testing::AssertionFailure() << "the text (" << bar->Lines().size() << " lines, down to "
                                             << bar->TextBottom() << ") is cut by the strip ("
                                             << bar->GetClientSize().y << ")";
    if (bar->GetRect().GetBottom() >= tab->GetList()->GetRect().y)
        return ::testing::AssertionFailure() << "the strip runs under the list";
    return ::testing::AssertionSuccess();
}

// Hands each change to the tab and counts it.
class CountingSink : public ClipboardCaptureSink
{
public:
    explicit CountingSink(CHFrame* tab) : m_tab(tab) {}
    void CatchClipboardData() override
    {
        m_tab->CatchClipboardData();
        ++changes;
    }
    size_t changes = 0;

private:
    CHFrame* m_tab;
};

class HistoryTab : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        m_live.CatchBufferDelayCompensator = 0;
    }
    void TearDown() override
    {
        if (m_listener)
            m_listener->Stop();
        m_listener.reset();
        m_sink.reset();
        // The owner's exit empties the clipboard: waited for, so that the
        // next test starts on an empty one.
        const bool owned = !m_owners.empty() &&
                           platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == m_owners.back()->Pid();
        m_owners.clear();
        if (owned) {
            EXPECT_TRUE(PumpUntil([&] { return platform::clipboard::OwnerWindow() == 0; }))
                << "the clipboard owner's exit did not empty the clipboard";
        }
        HistoryTabFixture::TearDown();
    }

    CHFrame* Start(const wxSize& size = wxSize(420, 520))
    {
        StartTab(size);
        return tab;
    }

    // The desktop's changes reach the tab as they reach it in the program;
    // no change is merged with the one before. Each is counted and timed.
    void Listen()
    {
        m_sink = std::make_unique<CountingSink>(tab);
        m_listener = std::make_unique<ClipboardListener>();
        m_listener->SetDelayCompensator(500);
        m_listener->SetSink(m_sink.get());
        ASSERT_TRUE(m_listener->Start());
    }
    size_t Changes() const { return m_sink->changes; }
    // As the program hands changes on: through the capture service, to
    // this tab as the one that captures, with the capture delay and the
    // burst rule.
    void ListenThroughTab()
    {
        m_listener = std::make_unique<ClipboardListener>();
        capture::CaptureService& service = tab->JoinCapture();
        service.SetCatcher(tab->ResultsObserver());
        m_listener->SetSink(&service);
        ASSERT_TRUE(m_listener->Start());
    }

    // xclip owning the clipboard with one target.
    void Copy(const std::string& target, const std::string& data)
    {
        const std::string file = m_dir.File("xclip-in");
        std::ofstream(file, std::ios::binary) << data;
        // The one before ends by itself when this one takes over.
        m_owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, file}));
        const pid_t pid = m_owners.back()->Pid();
        EXPECT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }))
            << "xclip did not take the clipboard";
    }

    // The test's clipboard owner serving several targets at once.
    void CopyTargets(const std::vector<std::pair<std::string, std::string>>& targets)
    {
        std::vector<std::string> argv{CLIP_PEER, "serve"};
        for (const auto& [target, data] : targets) {
            const std::string file = m_dir.File("peer-" + std::to_string(argv.size()));
            std::ofstream(file, std::ios::binary) << data;
            argv.push_back(target + "=" + file);
        }
        m_owners.push_back(std::make_unique<testsupport::Child>(argv));
        const pid_t pid = m_owners.back()->Pid();
        EXPECT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }))
            << "the peer did not take the clipboard";
    }

    // Stores clips straight into the database before the tab opens it.
    void Seed(const std::vector<wxString>& texts, const std::string& extraSql = {})
    {
        SeedTexts(texts);
        if (!extraSql.empty()) {
            MyDataProvider provider;
            ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
            provider.GetDatabase()->ExecuteUpdate(wxString::FromUTF8(extraSql));
        }
    }

    std::unique_ptr<ClipboardListener> m_listener;
    std::unique_ptr<CountingSink> m_sink;
    std::vector<std::unique_ptr<testsupport::Child>> m_owners;
};

TEST_F(HistoryTab, ClipboardChangesBecomeTheNewestRows)
{
    Start();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    // Made on first start, with its folder, for its owner only.
    struct stat st{};
    ASSERT_EQ(stat(DatabasePath().utf8_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(wxFileName(DatabasePath()).GetPath().utf8_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Listen();

    struct Case
    {
        const char* target;
        std::string data;
        int type;
        wxString title;
    } cases[] = {
        {"UTF8_STRING", "plain words from xclip", ClipTypeText, "plain words from xclip"},
        {"text/html", "<b>bold</b> text", ClipTypeHtml, "Unable to create a description and title."},
        {"image/png", SmallPng(64, 48), ClipTypeImage, "Image 64x48 copied from xclip"},
        {"text/uri-list", "file:///tmp/a%20b.txt\r\n", ClipTypeFiles, "List of copied files:   /tmp/a b.txt"},
    };
    size_t rows = Rows(tab->GetList()).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Copy(c.target, c.data);
        ASSERT_TRUE(PumpUntil([&] { return Rows(tab->GetList()).size() == rows + 1; }));
        ++rows;
        const Row newest = Rows(tab->GetList()).front();
        EXPECT_EQ(newest.type, c.type);
        EXPECT_EQ(newest.title, c.title);
        // Committed when it shows.
        EXPECT_EQ(CommittedTitles(DatabasePath()).front(), c.title);
    }

    // The same content again makes no row; the next new one does.
    Copy("text/uri-list", "file:///tmp/a%20b.txt\r\n");
    Copy("UTF8_STRING", "after the repeat");
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "after the repeat"; }));
    const std::vector<Row> all = Rows(tab->GetList());
    ASSERT_EQ(all.size(), rows + 1) << "the repeat of the file list made a row";
    EXPECT_EQ(all[1].title, "List of copied files:   /tmp/a b.txt");
    EXPECT_EQ(CommittedTitles(DatabasePath()).size(), all.size());
}

// A write that fails is shown once above the list; the program goes on
// and what was stored stays.
TEST_F(HistoryTab, FailedWriteIsReportedOnceAndNothingIsLost)
{
    Seed({"stored before"});
    Start();
    Listen();
    ASSERT_TRUE(tab->GetWriteFailureNotice().empty());
    // Clips are written over a connection of the store's own: the file
    // itself refuses them. History connections run no trigger of the file
    // unless told to.
    struct RunFileTriggers
    {
        RunFileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(true); }
        ~RunFileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(false); }
    } runFileTriggers;
    tab->GetProvider()->GetDatabase()->ExecuteUpdate(
        "CREATE TRIGGER refuse_clips BEFORE INSERT ON log BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
    Copy("UTF8_STRING", "cannot be written");
    ASSERT_TRUE(PumpUntil([&] { return !tab->GetWriteFailureNotice().empty(); }));
    const wxString notice = tab->GetWriteFailureNotice();
    EXPECT_NE(notice.Find("cannot be saved"), wxNOT_FOUND) << notice;
    EXPECT_TRUE(NoticeFullyShown(tab, notice));
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tab));
    if (shot.Ok())
        shot.Save("history-write-failure-notice-light");
    const size_t changes = Changes();
    Copy("UTF8_STRING", "cannot be written either");
    ASSERT_TRUE(PumpUntil([&] { return Changes() > changes; }));
    EXPECT_EQ(tab->GetWriteFailureNotice(), notice);
    EXPECT_EQ(Rows(tab->GetList()).size(), 1u);
    EXPECT_EQ(CommittedTitles(DatabasePath()), std::vector<wxString>{"stored before"});

    // Writable again: the next clip is stored.
    tab->GetProvider()->GetDatabase()->ExecuteUpdate("DROP TRIGGER refuse_clips;");
    Copy("UTF8_STRING", "written again");
    ASSERT_TRUE(PumpUntil([&] { return Rows(tab->GetList()).size() == 2; }));
    EXPECT_EQ(CommittedTitles(DatabasePath()).front(), "written again");
}

TEST_F(HistoryTab, SmartCaptureWithinOneSecondOnly)
{
    m_live.MonitorClipBoard = false;
    // The star menu that follows a Smart Capture would wait for a choice.
    m_live.AutoShowSmartCaptureMenu = false;
    Start();
    TestClock clock(50000);
    tab->SetClock(clock);
    const uint32_t now = clock.TickMs();
    Copy("UTF8_STRING", "smart one");
    const size_t before = CommittedTitles(DatabasePath()).size();

    // Monitoring off: a plain change stores nothing.
    tab->CatchClipboardData();
    EXPECT_EQ(CommittedTitles(DatabasePath()).size(), before);

    // Armed 1000 ms ago: stored, and stored again although it repeats the
    // last clip (Smart Capture skips the duplicate test).
    for (int i = 0; i < 2; ++i) {
        tab->ArmSmartCapture(now - 1000);
        tab->CatchClipboardData();
        // Written on the store's thread; the list follows its answer.
        EXPECT_TRUE(PumpUntil([&] { return CommittedTitles(DatabasePath()).size() == before + 1 + i &&
                                           NewestTitle(tab->GetList()) == "smart one"; }));
        EXPECT_EQ(CommittedTitles(DatabasePath()).size(), before + 1 + i);
        EXPECT_EQ(NewestTitle(tab->GetList()), "smart one");
    }
    // Armed 1001 ms ago: nothing, and the gate is closed afterwards.
    tab->ArmSmartCapture(now - 1001);
    tab->CatchClipboardData();
    tab->CatchClipboardData();
    EXPECT_EQ(CommittedTitles(DatabasePath()).size(), before + 2);
}

// A text of many megabytes, stored on the store's thread, comes into the
// list from the store's answer: the GUI thread does not read the text back
// from the history file to show its row.
TEST_F(HistoryTab, ALargeTextsRowComesFromTheStoreNotFromItsPages)
{
    m_live.FilterOutBigTextClips = 0;
    Start();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    std::string text = "large one ";
    while (text.size() < 8 * 1024 * 1024)
        text += "0123456789abcdef";
    Copy("UTF8_STRING", text);
    // Bytes this (the GUI) thread has read from files so far.
    const auto bytesRead = [] {
        std::ifstream io("/proc/thread-self/io");
        std::string key;
        long long value = 0;
        while (io >> key >> value)
            if (key == "rchar:")
                return value;
        return -1LL;
    };
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    tab->CatchClipboardData();
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()).StartsWith("large one"); }, 30s))
        << "the newest row is \"" << NewestTitle(tab->GetList()).utf8_string() << "\"";
    EXPECT_LT(bytesRead() - before, 1024 * 1024) << "bytes read on the GUI thread";
    // The row shows what a read of the history gives.
    MyDataProvider reader;
    ASSERT_TRUE(reader.Open(DatabasePath(), wxString()));
    auto stored = reader.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id DESC LIMIT 1;");
    ASSERT_TRUE(stored.NextRow());
    EXPECT_EQ(NewestTitle(tab->GetList()), stored.GetString(0));
}

TEST_F(HistoryTab, StorageLimitDropsTheOldestUnstarredClips)
{
    std::vector<wxString> texts;
    for (int i = 1; i <= 12; ++i)
        texts.push_back(wxString::Format("clip %d", i));
    // Clips 1 and 2 are starred.
    Seed(texts, "UPDATE log SET starred = 1 WHERE title IN ('clip 1', 'clip 2')");
    m_config->Write("/Tab/1/CountStoredItems", 8);
    m_live.MonitorClipBoard = false; // nothing from the clipboard
    Start();
    const std::vector<wxString> kept = CommittedTitles(DatabasePath());
    EXPECT_EQ(kept, (std::vector<wxString>{"clip 12", "clip 11", "clip 10", "clip 9", "clip 8", "clip 7",
                                           "clip 2", "clip 1"}));
    EXPECT_EQ(Rows(tab->GetList()).size(), 8u);
}

// A limit of 0 keeps everything while the program runs and only the
// starred clips from one run to the next.
TEST_F(HistoryTab, LimitZeroEmptiesTheUnstarredClipsWhenTheTabGoes)
{
    Seed({"one", "two", "three"}, "UPDATE log SET starred = 1 WHERE title = 'two'");
    m_config->Write("/Tab/1/CountStoredItems", 0);
    m_live.MonitorClipBoard = false;
    Start();
    EXPECT_EQ(CommittedTitles(DatabasePath()).size(), 3u);
    delete tab;
    tab = nullptr;
    EXPECT_EQ(CommittedTitles(DatabasePath()), std::vector<wxString>{"two"});
}

TEST_F(HistoryTab, ExpiredImagesGoThroughTheDailyCheck)
{
    Seed({"a text"});
    {
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
        DuplicateList none(0, &provider);
        for (int i = 0; i < 3; ++i) {
            MCContentData clip;
            const std::string png = SmallPng(8 + i, 8);
            clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("PNG"), png.data(), png.size()));
            clip.DetermineType();
            clip.MakeDescription();
            ASSERT_GT(provider.AddNewLogEntry(clip, &none, false), 0);
        }
    }
    m_live.MonitorClipBoard = false;
    Start();
    ASSERT_EQ(Rows(tab->GetList()).size(), 4u);
    EXPECT_TRUE(tab->IsDailyTimerRunning());

    // Two images age past the retention; one of them is starred.
    m_config->Write("/Tab/1/ImageRetentionDays", 30);
    auto* db = tab->GetProvider()->GetDatabase();
    db->ExecuteUpdate("UPDATE log SET created = datetime('now', 'localtime', '-40 days') WHERE type = 5 AND id < "
                      "(SELECT max(id) FROM log)");
    db->ExecuteUpdate("UPDATE log SET starred = 1 WHERE id = (SELECT min(id) FROM log WHERE type = 5)");
    tab->RunDailyUpkeep();

    const std::vector<Row> rows = Rows(tab->GetList());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.type == ClipTypeImage; }), 2);
    EXPECT_EQ(CommittedTitles(DatabasePath()).size(), 3u);
}

TEST_F(HistoryTab, EncryptedHistoryWithoutItsKeyStaysLocked)
{
    wxFileName::Mkdir(wxFileName(DatabasePath()).GetPath(), 0700, wxPATH_MKDIR_FULL);
    {
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), "secret"));
    }
    Start();
    EXPECT_FALSE(tab->IsDatabaseOpen());
    EXPECT_FALSE(tab->GetList()->IsShown());
    ASSERT_TRUE(tab->GetLockPane()->IsShown());
    // The lock panel asks for the password.
    EXPECT_TRUE(tab->GetLockPane()->GetPasswordField()->IsShown());
    EXPECT_FALSE(tab->IsDailyTimerRunning());
    // Changes are ignored while locked; nothing breaks.
    Copy("UTF8_STRING", "while locked");
    tab->CatchClipboardData();
    EXPECT_FALSE(tab->IsDatabaseOpen());
    // The key opens it.
    tab->LoadDatabase("secret");
    EXPECT_TRUE(tab->IsDatabaseOpen());
    EXPECT_TRUE(tab->GetList()->IsShown());
    EXPECT_FALSE(tab->GetLockPane()->IsShown());
}

// A password change killed half-way leaves its copy of the history (and
// its journal) beside it: the tab's start removes them, and only them.
TEST_F(HistoryTab, StartRemovesCopiesOfAKilledPasswordChange)
{
    Seed({"stored before"});
    const wxString folder = wxFileName(DatabasePath()).GetPath() + "/";
    const std::vector<wxString> leftovers = {"clips.db.rekey-Ab3xZ9.tmp", "clips.db.rekey-Ab3xZ9.tmp-journal"};
    const std::vector<wxString> kept = {"clips.db.rekey-notes.txt", "clips.db.rekey-too-long-name.tmp",
                                        "other.db.rekey-Ab3xZ9.tmp"};
    for (const wxString& name : leftovers)
        std::ofstream((folder + name).utf8_string()) << std::string(4096, 'x');
    for (const wxString& name : kept)
        std::ofstream((folder + name).utf8_string()) << "mine";
    // A folder of that name is not the change's.
    const wxString folderLike = folder + "clips.db.rekey-Folder.tmp";
    ASSERT_TRUE(wxFileName::Mkdir(folderLike, 0700));

    Start();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    for (const wxString& name : leftovers)
        EXPECT_FALSE(wxFileName::FileExists(folder + name)) << name;
    for (const wxString& name : kept)
        EXPECT_TRUE(wxFileName::FileExists(folder + name)) << name;
    EXPECT_TRUE(wxFileName::DirExists(folderLike));
    EXPECT_EQ(NewestTitle(tab->GetList()), "stored before");
}

// What the clipboard held when it was first seen with monitoring off (a
// copy while paused, or what was there at a start with monitoring off)
// never enters the history: not at the next start once monitoring is on
// again. The next change is captured as ever.
TEST_F(HistoryTab, ClipboardFirstSeenWhileMonitoringIsOffIsNeverCaptured)
{
    for (const bool offAtStart : {false, true}) {
        SCOPED_TRACE(offAtStart ? "off at start" : "paused while running");
        const std::string secret = offAtStart ? "there at a start while off" : "copied while paused";
        const std::string after = offAtStart ? "copied later (1)" : "copied later (2)";
        if (offAtStart) {
            m_live.MonitorClipBoard = false;
            Copy("UTF8_STRING", secret);
            Start();
        } else {
            Seed({"stored before"});
            Start();
            ListenThroughTab();
            m_live.MonitorClipBoard = false;
            Copy("UTF8_STRING", secret);
        }
        ASSERT_TRUE(PumpUntil([&] { return !tab->Capture().Unmonitored().empty(); }));
        const wxString newestBefore = NewestTitle(tab->GetList());
        EXPECT_NE(newestBefore, wxString::FromUTF8(secret));

        // Monitoring on again, and the program started anew.
        m_live.MonitorClipBoard = true;
        if (m_listener)
            m_listener->Stop();
        m_listener.reset();
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        Start();
        ASSERT_TRUE(tab->IsDatabaseOpen());
        EXPECT_EQ(NewestTitle(tab->GetList()), newestBefore);

        ListenThroughTab();
        Copy("UTF8_STRING", after);
        EXPECT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == wxString::FromUTF8(after); }));
        EXPECT_TRUE(tab->Capture().Unmonitored().empty());
        m_listener->Stop();
        m_listener.reset();
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

// A short WAV file: 16-bit mono silence.
void WriteWav(const std::string& path)
{
    const uint32_t samples = 800, rate = 8000, bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    out << std::string(bytes, '\0');
}

// The capture sound loads from the program's "sounds" folder; without a
// sound device playing it is silent, and the capture goes on.
TEST_F(HistoryTab, CaptureSoundWithoutADeviceIsSilent)
{
    const wxString oldProgramFolder = g_programFolder;
    g_programFolder = wxString::FromUTF8(m_dir.File("program/"));
    wxFileName::Mkdir(g_programFolder + "sounds", 0700, wxPATH_MKDIR_FULL);
    WriteWav((g_programFolder + "sounds/ding.wav").utf8_string());
    m_config->Write("/Options/PlaySound", true);
    m_config->Write("/Options/PlaySoundFile", "ding.wav");
    testsupport::LogCapture log;
    Start();
    EXPECT_TRUE(tab->HasCaptureSound());
    Listen();
    Copy("UTF8_STRING", "with a sound");
    EXPECT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "with a sound"; }));
    EXPECT_TRUE(log.Errors(wxLOG_Warning).empty()) << log.Errors(wxLOG_Warning).front();

    // A missing file: no sound, no message.
    m_config->Write("/Options/PlaySoundFile", "missing.wav");
    tab->LoadOptions();
    tab->LoadSound();
    EXPECT_FALSE(tab->HasCaptureSound());
    EXPECT_TRUE(log.Errors(wxLOG_Warning).empty());
    g_programFolder = oldProgramFolder;
}

// Changes in a row each reach the list as their own row.
TEST_F(HistoryTab, ChangesInARowEachBecomeARow)
{
    Start();
    Listen();
    constexpr int kChanges = 30;
    for (int i = 0; i < kChanges; ++i) {
        const wxString text = wxString::Format("timed change %d", i);
        Copy("UTF8_STRING", text.utf8_string());
        ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == text; })) << text;
    }
    ASSERT_GE(Changes(), size_t(kChanges));
}

// Another process's read lock on the history (an open BEGIN; SELECT) costs
// the tab no wait: the clip is kept, the tab says so, and it is stored once
// the lock goes.
TEST_F(HistoryTab, HeldDatabaseNeitherFreezesTheTabNorLosesAClip)
{
    Seed({"stored before"});
    Start();
    ListenThroughTab();
    HistoryDatabaseConnection other;
    other.Open(DatabasePath(), wxString());
    other.ExecuteUpdate("BEGIN");
    other.ExecuteScalar("SELECT count(*) FROM log");

    Copy("UTF8_STRING", "copied while held");
    ASSERT_TRUE(PumpUntil([&] { return !tab->GetBusyNotice().empty(); }, 10s));
    EXPECT_TRUE(NoticeFullyShown(tab, tab->GetBusyNotice()));
    EXPECT_EQ(NewestTitle(tab->GetList()), "stored before");
    EXPECT_TRUE(tab->GetWriteFailureNotice().empty());

    other.ExecuteUpdate("COMMIT");
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "copied while held"; }, 10s));
    EXPECT_TRUE(tab->GetBusyNotice().empty());
    EXPECT_EQ(CommittedTitles(DatabasePath()), (std::vector<wxString>{"copied while held", "stored before"}));
}

class HistoryTabStores : public HistoryTab, public ::testing::WithParamInterface<bool>
{
};

// Large clips are not held in memory for the repeat test, yet a repeat of
// one is still found, and another of the very same stored length is not
// taken for it: in a history file and in one kept in memory.
TEST_P(HistoryTabStores, LargeClipsAreTestedForRepeatsWithoutBeingHeld)
{
    const bool inMemory = GetParam();
    m_config->Write("/Tab/1/InMemoryDB", inMemory);
    Start();
    ASSERT_EQ(tab->GetProvider()->GetSearchWorker() == nullptr, inMemory);
    Listen();
    // What the clipboard held before the test (read at the start, perhaps
    // as a row) is taken before this first clip, not among the steps.
    CopyTargets({{"UTF8_STRING", "before the large clips"}});
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "before the large clips"; }));
    const size_t before = Rows(tab->GetList()).size();
    // Random bytes do not compress: two clips of one size have blobs of
    // one length.
    auto noise = [](unsigned seed) {
        std::string bytes(600 * 1024, '\0');
        for (char& c : bytes) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        return bytes;
    };
    const std::string a = noise(1), b = noise(2);
    const char* target = "application/x-kestrivon-data";
    struct Step
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> targets;
        size_t rows; // new ones
    } steps[] = {
        {"a large clip", {{target, a}}, 1},
        {"the same again", {{target, a}}, 1},
        {"a text after the repeat", {{"UTF8_STRING", "after the repeat"}}, 2},
        {"another large clip of the same length", {{target, b}}, 3},
        {"the first again", {{target, a}}, 3},
        {"a text after the second repeat", {{"UTF8_STRING", "after the second repeat"}}, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t changes = Changes();
        CopyTargets(step.targets);
        // Read and answered in the order copied: a repeat shows once the
        // text after it is a row.
        ASSERT_TRUE(PumpUntil([&] { return Changes() > changes; }));
        if (step.targets.front().first == "UTF8_STRING") {
            ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == wxString(step.targets.front().second); }));
            EXPECT_EQ(Rows(tab->GetList()).size(), before + step.rows);
        }
    }
    EXPECT_EQ(Rows(tab->GetList()).size(), before + 4);
    if (!inMemory) {
        EXPECT_EQ(CommittedTitles(DatabasePath()).size(), before + 4);
    }
    // The newest rows: both large clips among them.
    const DuplicateList* recent = tab->GetDuplicateList();
    ASSERT_EQ(recent->GetCount(), std::min(recent->GetCapacity(), before + 4));
    ASSERT_GE(recent->GetCount(), 4u);
    size_t held = 0;
    for (size_t i = 0; i < recent->GetCount(); ++i)
        held += recent->GetBlob(i).GetDataLen();
    // The texts' blobs, a few dozen bytes each.
    EXPECT_LT(held, 1024u) << "bytes held for the repeat test";
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTabStores, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InMemory" : "File"; });

class HistoryTabLimits : public HistoryTab, public ::testing::WithParamInterface<bool>
{
};

// A format over the per-format size limit is left out of the clip, and the
// tab says so above the list: the clip was not saved, or was saved without
// it, with the limit and the size the user copied. A text is kept with two
// bytes a letter: one of half the limit as copied does not fit either, and
// the notice says why. So is a text over the text limit, and a clip whose
// owner stopped answering. The notice is there when the window is next
// shown, also when it was hidden while the clip was read. The next clip
// read whole ends it.
TEST_P(HistoryTabLimits, AClipOverTheFormatLimitIsToldAboveTheList)
{
    const bool dark = GetParam();
    SetCurrentUiTheme(UiTheme(dark));
    m_live.optFilterOutBigClips = 1;
    Start();
    ListenThroughTab();
    // Each copy is a clip of its own, however soon it follows the last one.
    m_listener->SetDelayCompensator(500);
    // What the clipboard held before the test (read at the start, perhaps
    // as a row) is taken before this first clip, not among the cases.
    CopyTargets({{"UTF8_STRING", "before the notices"}});
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "before the notices"; }));
    const size_t before = Rows(tab->GetList()).size();
    const std::string over(1024 * 1024 + 1, 'p');
    const std::string overText(200 * 1024, 't');  // over the text limit of 100 KiB only
    NoticeBar* bar = tab->GetNoticeBar();
    auto told = [&](const char* words, const wxString& sizes) {
        return bar->GetMessage().Contains(words) && bar->GetMessage().Contains(sizes) &&
               (bar->IsShown() || !frame->IsShown());
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> targets;
        size_t rows; // new ones
        const char* notice; // null: none
        const wchar_t* sizes = L""; // the format left out as told: its name and copied size
        std::int64_t textLimitKiB = 0;
        bool hidden = false;       // the window is hidden while the clip is read
        const char* mode = "serve"; // of the owner
        const char* shot = nullptr;
    } cases[] = {
        {"a picture over the limit", {{"image/png", over}}, 0, "was not saved",
         L"Picture (image/png) (1.0\u00a0MB as copied)", 0, false,
         "serve", "history-too-large-notice-"},
        {"a text with a picture over the limit", {{"UTF8_STRING", "text beside a picture"}, {"image/png", over}}, 1,
         "left out", L"Picture (image/png) (1.0\u00a0MB as copied)"},
        {"a picture within the limit", {{"image/png", SmallPng(64, 48)}}, 2, nullptr},
        {"a text over the limit", {{"UTF8_STRING", over}}, 2, "was not saved",
         L"(1.0\u00a0MB as copied, up to twice that as stored)"},
        {"a text of 600 KiB, over the limit as kept", {{"UTF8_STRING", std::string(600 * 1024, 't')}}, 2,
         "was not saved", L"(600.0\u00a0KB as copied, up to twice that as stored)"},
        {"a text over the text limit", {{"UTF8_STRING", overText}}, 2, "text was not saved", L"", 100, false, "serve",
         "history-text-too-large-notice-"},
        {"a text within the limit", {{"UTF8_STRING", "text after the notice"}}, 3, nullptr},
        {"a custom format alone over the limit", {{"application/x-kv-custom", over}}, 3, "was not saved"},
        {"a text within the limit again", {{"UTF8_STRING", "text after the custom format"}}, 4, nullptr},
        {"an owner that stops answering", {}, 4, "stopped answering", L"", 0, false, "hang",
         "history-no-answer-notice-"},
        {"a text after the owner that stopped answering", {{"UTF8_STRING", "text after the silent owner"}}, 5,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_live.FilterOutBigTextClips = c.textLimitKiB;
        if (c.hidden)
            frame->Hide();
        if (std::string(c.mode) == "hang") {
            m_owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{CLIP_PEER, "hang"}));
            const pid_t pid = m_owners.back()->Pid();
            ASSERT_TRUE(PumpUntil([pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }));
        } else {
            CopyTargets(c.targets);
        }
        if (c.notice) {
            ASSERT_TRUE(PumpUntil([&] { return told(c.notice, c.sizes); }, 10s))
                << "the notice says \"" << bar->GetMessage().utf8_string() << "\"";
        }
        ASSERT_TRUE(PumpUntil([&] { return Rows(tab->GetList()).size() == before + c.rows; }, 10s))
            << Rows(tab->GetList()).size() - before << " new rows";
        if (c.hidden) {
            // The user calls the window up again.
            frame->Show();
            frame->Raise();
        }
        if (c.notice) {
            EXPECT_TRUE(told(c.notice, c.sizes)) << bar->GetMessage().utf8_string();
            const bool aboutSize = std::string(c.mode) != "hang";
            EXPECT_EQ(bar->GetMessage().Contains("the history keeps"), aboutSize) << bar->GetMessage().utf8_string();
            if (aboutSize && c.textLimitKiB == 0) {
                EXPECT_TRUE(bar->GetMessage().Contains(L"the history keeps of one format (1.0\u00a0MB)"))
                    << bar->GetMessage().utf8_string();
            }
            EXPECT_TRUE(NoticeFullyShown(tab, bar->GetMessage()));
            if (c.shot) {
                ASSERT_TRUE(testsupport::WaitPainted(tab));
                const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tab));
                ASSERT_TRUE(shot.Ok());
                shot.Save(std::string(c.shot) + (dark ? "dark" : "light"));
            }
        } else {
            EXPECT_TRUE(PumpUntil([&] { return !bar->IsShown(); }, 2s)) << bar->GetMessage().utf8_string();
        }
    }
    std::vector<wxString> titles = CommittedTitles(DatabasePath());
    ASSERT_EQ(titles.size(), before + 5);
    titles.resize(5);
    EXPECT_EQ(titles, (std::vector<wxString>{"text after the silent owner",
                                             "text after the custom format", "text after the notice",
                                             "Image 64x48 copied from clip_peer", "text beside a picture"}));
}

class HistoryTabReadOnly : public HistoryTab, public ::testing::WithParamInterface<bool>
{
};

// The history's folder turns read-only under the running tab (a remount):
// clips copied meanwhile are kept, the notice above the list says why in
// words (no database error), and once the folder is writable again they
// become rows, in the order copied, and the notice goes.
TEST_P(HistoryTabReadOnly, ClipsCopiedWhileTheFolderIsReadOnlyAreKeptAndStoredOnceWritable)
{
    const bool dark = GetParam();
    SetCurrentUiTheme(UiTheme(dark));
    // Before the tab's threads start: they must see the mount.
    testsupport::EnterPrivateMounts();
    Start();
    ListenThroughTab();
    m_listener->SetDelayCompensator(500);
    CopyTargets({{"UTF8_STRING", "copied before"}});
    ASSERT_TRUE(PumpUntil([&] { return NewestTitle(tab->GetList()) == "copied before"; }));
    const size_t before = Rows(tab->GetList()).size();
    const std::vector<wxString> committed = CommittedTitles(DatabasePath());

    NoticeBar* bar = tab->GetNoticeBar();
    const wxString told = "The history database cannot be written to: its folder is read-only. New clips are kept "
                          "and saved as soon as it can be written again.";
    {
        testsupport::ReadOnlyFolder readOnly(wxFileName(DatabasePath()).GetPath().utf8_string());
        if (!readOnly.Effective())
            GTEST_SKIP() << "the superuser could not mount, and no permission stops it";
        const std::vector<std::string> copies = {"copied while read-only", "copied after that"};
        for (const std::string& text : copies) {
            CopyTargets({{"UTF8_STRING", text}});
            ASSERT_TRUE(PumpUntil([&] { return tab->Capture().IsWritingClip() || tab->Capture().KeptForBusyDatabase() > 0; }));
        }
        ASSERT_TRUE(PumpUntil([&] { return bar->IsShown() && bar->GetMessage() == told; }, 10s))
            << "the notice says \"" << bar->GetMessage().utf8_string() << "\"";
        EXPECT_TRUE(PumpUntil([&] { return tab->Capture().KeptForBusyDatabase() == copies.size(); }));
        EXPECT_TRUE(NoticeFullyShown(tab, told));
        EXPECT_TRUE(tab->GetWriteFailureNotice().empty()) << tab->GetWriteFailureNotice().utf8_string();
        ASSERT_TRUE(testsupport::WaitPainted(tab));
        const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tab));
        ASSERT_TRUE(shot.Ok());
        shot.Save(std::string("history-read-only-folder-notice-") + (dark ? "dark" : "light"));
        EXPECT_EQ(Rows(tab->GetList()).size(), before);
        EXPECT_EQ(CommittedTitles(DatabasePath()), committed);
        readOnly.MakeWritable();
        ASSERT_TRUE(PumpUntil([&] { return Rows(tab->GetList()).size() == before + copies.size(); }, 10s))
            << "the kept clips were not stored once the folder was writable";
    }
    std::vector<wxString> titles = CommittedTitles(DatabasePath());
    ASSERT_GE(titles.size(), 3u);
    titles.resize(3);
    EXPECT_EQ(titles, (std::vector<wxString>{"copied after that", "copied while read-only", "copied before"}));
    EXPECT_EQ(NewestTitle(tab->GetList()), "copied after that");
    EXPECT_TRUE(PumpUntil([&] { return !bar->IsShown(); })) << bar->GetMessage().utf8_string();
    EXPECT_TRUE(tab->GetWriteFailureNotice().empty()) << tab->GetWriteFailureNotice().utf8_string();
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryTabReadOnly, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

INSTANTIATE_TEST_SUITE_P(Themes, HistoryTabLimits, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

// The whole row band lies inside the list's client area.
bool FullyInView(CHTreeCtrl* list, const wxTreeItemId& item)
{
    wxRect r;
    return item.IsOk() && list->GetBoundingRect(item, r) && r.y >= 0 &&
           r.y + list->GetRowHeight() <= list->GetClientSize().y;
}

// A fresh history: the first clips take the selection although no row had
// the focus, so Enter pastes the newest one.
TEST_F(HistoryTab, FirstClipsOfAnEmptyHistoryAreSelected)
{
    Start();
    ASSERT_FALSE(list->GetNewestItem().IsOk());
    Listen();
    for (const char* text : {"first ever", "second", "third"}) {
        Copy("UTF8_STRING", text);
        ASSERT_TRUE(PumpUntil([&] { return NewestTitle(list) == text; })) << text;
        const wxTreeItemId newest = list->GetNewestItem();
        EXPECT_EQ(list->GetFocusedItem(), newest) << text;
        EXPECT_TRUE(list->IsSelected(newest)) << text;
        EXPECT_EQ(list->GetSelectedCount(), 1u) << text;
    }
}

// The newest row is selected and wholly in view after a start (the list is
// filled before its window takes its size) and after the window shrinks,
// with the newest clip at either end.
TEST_F(HistoryTab, NewestRowStaysInViewAfterStartAndResize)
{
    std::vector<wxString> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(wxString::Format("seeded clip %d", i));
    Seed(texts);
    for (const bool newestAtTop : {false, true}) {
        SCOPED_TRACE(newestAtTop ? "newest at top" : "newest at bottom");
        m_config->Write("/Options/NewestClipsAtTheTop", newestAtTop);
        StartTab(wxSize(430, 611), false);
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && list->GetClientSize().y > 400; }));
        ASSERT_TRUE(testsupport::Settle());
        tab->ScrollCurrentRowIntoView();
        const wxTreeItemId newest = list->GetNewestItem();
        ASSERT_TRUE(newest.IsOk());
        EXPECT_EQ(list->GetFocusedItem(), newest);
        EXPECT_TRUE(FullyInView(list, newest)) << "after the start";

        const int before = list->GetClientSize().y;
        frame->SetSize(wxSize(430, 397));
        ASSERT_TRUE(PumpUntil([&] { return list->GetClientSize().y < before - 150; }));
        ASSERT_TRUE(testsupport::Settle());
        EXPECT_TRUE(FullyInView(list, newest)) << "after the window shrank";
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

class HistoryTabShots : public HistoryTab, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HistoryTabShots, TextImageStarredAndNumberedRows)
{
    const bool dark = GetParam();
    SetCurrentUiTheme(UiTheme(dark));
    Seed({"https://example.org/a/page", "A longer plain text that runs past the width of the list to be cut",
          "starred snippet of text", "meeting notes: tuesday"},
         "UPDATE log SET starred = 1 WHERE title = 'starred snippet of text'");
    {
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
        DuplicateList none(0, &provider);
        MCContentData clip;
        const std::string png = SmallPng(64, 48);
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("PNG"), png.data(), png.size()));
        clip.DetermineType();
        clip.MakeDescription();
        ASSERT_GT(provider.AddNewLogEntry(clip, &none, false), 0);
    }
    m_live.MonitorClipBoard = false;
    Start(wxSize(420, 360));
    ASSERT_EQ(Rows(tab->GetList()).size(), 5u);
    frame->Raise();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    ASSERT_TRUE(testsupport::WaitPainted(frame));

    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tab));
    ASSERT_TRUE(shot.Ok());
    shot.Save(std::string("history-tab-") + (dark ? "dark" : "light"));
    // The list is drawn in the theme's control background.
    const platform::ScreenRect r = kittest::ScreenRectOf(tab->GetList());
    const ThemeColour bottomRight = shot.At(r.x + r.width - 4, r.y + r.height - 4);
    EXPECT_EQ(bottomRight, GetUiTheme().ControlBackground);
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryTabShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
