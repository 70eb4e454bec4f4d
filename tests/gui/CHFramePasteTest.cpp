// The history tab's hotkey pastes: the quick paste of the previous clip
// from the tab's own history, pasted into a window of another program once
// the keys are up, and the plain-text paste of the clipboard.

#include "TextPeer.h"
#include "core/clips/ClipData.h"
#include "core/clips/ClipboardAccess.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryViews.h"
#include "history/HistoryPasting.h"
#include "core/history/HistoryCommands.h"
#include "gui/HistoryTestClips.h"
#include "platform/Clipboard.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;
using testsupport::PumpUntil;

// Ctrl+A as the list's keys reach it.
class SelectingTab : public CHFrame
{
public:
    using CHFrame::CHFrame;
    // Gives the tests a public way to call the tab's own SelectAllRows.
    void SelectAll() { SelectAllRows(); }
};

// Each test gets a new temporary directory with its own settings and history file. The order is
// Seed, then the frame and tab, then StartWork, which opens the database named in the settings.
class CHFramePaste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 1);
        // The tab is later created with the path "/Tab/1" and finds its database through this
        // entry, so it must be written before the tab starts.
        m_config->Write("/Tab/1/DBPath", DatabasePath());
    }
    void TearDown() override
    {
        // The window goes first, while the settings and the clipboard it may use still exist.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        platform::clipboard::ReleaseOwnership();
        // Set returns the settings object it replaces, which is deleted here. m_config must not be
        // used after this line.
        delete wxConfigBase::Set(nullptr);
    }
    wxString DatabasePath() const { return wxString::FromUTF8(m_dir.File("data/history/clips.db")); }

    void Seed(const std::vector<wxString>& texts)
    {
        MyDataProvider provider;
        ASSERT_TRUE(historytest::SeedTextClips(provider, DatabasePath(), texts));
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    wxFrame* frame = nullptr;
};

TEST_F(CHFramePaste, QuickPastePreviousAndPlainPasteFromTheHotkeys)
{
    Seed({"oldest", wxString::FromUTF8("middle ✓"), "newest"});
    // The tab is never shown: the peer keeps the keyboard.
    frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(420, 520));
    CHFrame* tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
    tab->StartWork();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    // Steps count back from the newest clip at 0, so step 1 is "middle ✓". After the paste the
    // step is 2, which is "oldest".
    EXPECT_EQ(tab->QuickPasteStep(), 1);

    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    tab->QuickPaste(false, false);
    EXPECT_EQ(tab->QuickPasteStep(), 2);
    EXPECT_EQ(GetClipboardText(), wxString::FromUTF8("middle ✓"));
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("middle ✓"))) << peer.Last();

    ASSERT_TRUE(SetClipboardText("plain words"));
    tab->PasteClipboardAsPlainText();
    // The peer's text accumulates, so the second paste is expected right behind the first.
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("middle ✓plain words"))) << peer.Last();
    // The guard lets the next plain paste in once this one is done.
    EXPECT_TRUE(PumpUntil([&] { return !tab->Pasting().Paster().IsPlainPasteRunning(); }));
}

TEST_F(CHFramePaste, ASelectionOfManyRowsIsCopiedAndPastedAsOneTextOldestFirst)
{
    // More rows than one read takes; texts with line breaks and characters
    // outside the BMP.
    std::vector<wxString> texts;
    // Rows 3, 103, 203 and so on up to 603 get the extra text: an emoji of four UTF-8 bytes, then
    // a line break and "next". These seven rows would show a join that splits characters or
    // mistakes a break inside a clip for the gap between clips.
    for (int i = 0; i < 650; ++i)
        texts.push_back(wxString::Format("clip %d", i) + wxString::FromUTF8(i % 100 == 3 ? " \xF0\x9F\x98\x80\nnext" : ""));
    Seed(texts);
    wxString expected;
    // Clips are joined with an empty line between them and nothing before the first: "clip 0", two
    // CRLF pairs, "clip 1". The list shows the newest first, so the join has to reverse the order
    // of the rows.
    for (const wxString& t : texts)
        expected << (expected.empty() ? "" : "\r\n\r\n") << t;

    frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(420, 520));
    auto* tab = new SelectingTab(frame, "/Tab/1", wxID_ANY);
    tab->StartWork();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    // The list normally stops at a row limit, so all clips are requested and the test waits until
    // the 650 rows are there. Selecting earlier would miss some.
    tab->Views().SetClipCount(historycmd::ClipCountAll);
    ASSERT_TRUE(PumpUntil([&] { return tab->GetList()->GetRowCount() == texts.size(); }))
        << tab->GetList()->GetRowCount();
    tab->SelectAll();
    ASSERT_EQ(tab->GetList()->GetSelectedCount(), texts.size());

    tab->Pasting().CopySelection(false);
    // The join runs in the background. The clipboard has the full text once it has finished, so
    // reading it sooner would be a race.
    ASSERT_TRUE(PumpUntil([&] { return !tab->Pasting().IsJoinRunning(); }, 20s));
    EXPECT_EQ(GetClipboardText().utf8_string(), expected.utf8_string());

    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(tab->Pasting().PasteSelection(false));
    ASSERT_TRUE(PumpUntil([&] { return !tab->Pasting().IsJoinRunning(); }, 20s));
    // A text control may store CRLF as a plain LF, so the pasted text is accepted in either form.
    // The short 20 ms checks let the two forms be tried in turn until the 10 seconds are over.
    wxString unixLines = expected;
    unixLines.Replace("\r\n", "\n");
    EXPECT_TRUE(PumpUntil([&] { return peer.Shows(expected, 20ms) || peer.Shows(unixLines, 20ms); }, 10s))
        << peer.Last().substr(0, 200);
}

TEST_F(CHFramePaste, TheWindowHandlesEventsWhileASelectionIsJoinedAndWritten)
{
    std::vector<wxString> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(wxString::Format("row %d", i));
    Seed(texts);
    wxString expected;
    for (const wxString& t : texts)
        expected << (expected.empty() ? "" : "\r\n\r\n") << t;

    frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(420, 520));
    auto* tab = new SelectingTab(frame, "/Tab/1", wxID_ANY);
    tab->StartWork();
    ASSERT_TRUE(tab->IsDatabaseOpen());
    tab->Views().SetClipCount(historycmd::ClipCountAll);
    ASSERT_TRUE(PumpUntil([&] { return tab->GetList()->GetRowCount() == texts.size(); }));
    tab->SelectAll();

    // Another program holds the history file: the reading waits for it,
    // the window must not.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().utf8_string().c_str(), &other), SQLITE_OK);
    // The lock is taken after the rows are loaded and selected, as those steps need the file
    // themselves. It holds up the join's reading until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    tab->Pasting().CopySelection(false);
    ASSERT_TRUE(tab->Pasting().IsJoinRunning());
    wxTimer timer;
    bool fired = false, joinRanMeanwhile = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The join's state is recorded inside the timer handler, at the moment the event is
        // handled. Asking after the wait would not prove that the two overlapped.
        fired = true;
        joinRanMeanwhile = tab->Pasting().IsJoinRunning();
    });
    timer.StartOnce(1);
    EXPECT_TRUE(PumpUntil([&] { return fired; }, 5s));
    EXPECT_TRUE(joinRanMeanwhile);
    // Ends the lock so that the waiting read can go on. It has to come before the next wait, which
    // would otherwise wait for a join that cannot read the file.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ASSERT_TRUE(PumpUntil([&] { return !tab->Pasting().IsJoinRunning(); }, 20s));
    // The delay must not cost any text: the result is the same as for a join that never had to
    // wait.
    EXPECT_EQ(GetClipboardText().utf8_string(), expected.utf8_string());
}

} // namespace
