// The main window while another program holds the history file with an
// exclusive lock (a database tool, a second copy of a sync program): the
// keys and menus a user presses keep working, the window shows what it has
// and says who holds the file, and the work is done once the file is free.
// The other program is a process of its own (lock_peer); it holds the file
// until the test ends it, so that a window that waited for it is seen
// reaching its state only after the lock went.

#include "gui/HistoryMainWindow.h"

#include "HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "core/history/MyDataProvider.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/ThemedMenus.h"
#include "kit/PreviewTip.h"
#include "shell/PreviewController.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tools/PasswordFrame.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Long enough for every step a user takes meanwhile, far below the minute a
// connection used to wait: what happens only after it is no answer.
constexpr const char* kHold = "signal";

class HeldHistory : public ThemedConfigTest
{
public:
    void TearDown() override
    {
        EndCase();
        ThemedConfigTest::TearDown();
    }
    void EndCase()
    {
        Release();
        EXPECT_TRUE(window.Destroy());
        errors.clear();
    }
    bool Dark() const { return GetParam(); }

    // Each case has a history of its own.
    std::string Db() const { return m_dir.File("history/case" + std::to_string(caseNumber) + ".db"); }

    // Three clips, the newest last; encrypted with `key` unless it is empty.
    void Seed(const wxString& key)
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(Db()),
                                               {"oldest clip", "middle clip", "newest clip"}));
        if (!key.empty()) {
            ASSERT_TRUE(seed.ReKey(key));
        }
    }

    // The program's main window with the history tab, hidden as at a normal
    // start; Ctrl+D calls it up.
    void StartWindow()
    {
        ASSERT_TRUE(window.Start(m_dir.Path(), *m_cfg, Db()));
        tab->GetLockPane()->SetShowError([this](const wxString& message) { errors.push_back(message); });
    }

    void Hold(const char* key)
    {
        peer = std::make_unique<testsupport::Child>(std::vector<std::string>{LOCK_PEER, Db(), key, kHold});
        ASSERT_TRUE(peer->WaitForStderr("held", 10s)) << peer->StderrSoFar();
    }
    // The other program still holds the file (what it said so far is read).
    bool StillHeld() { return peer && !peer->WaitForStderr("released", 50ms); }
    void Release()
    {
        if (!peer)
            return;
        peer->Signal(SIGKILL);
        peer->Wait(10s);
        peer.reset();
    }

    bool FrameInFront() const { return window.InFront(); }
    void ShowWithCtrlD() { ASSERT_TRUE(window.ShowWithCtrlD()); }
    void HideWithEscape()
    {
        Type({"Escape"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }, 10s));
    }
    static void Type(const std::vector<std::string>& steps) { historywindow::Window::Type(steps); }
    bool NoticeSaysHeld() const { return window.NoticeSaysHeld(); }
    size_t Rows() const { return tab->GetList()->GetRowCount(); }
    bool ListShown() const { return tab->GetList()->IsShownOnScreen() && !tab->GetLockPane()->IsShown(); }
    bool Locked() const
    {
        return !tab->IsDatabaseOpen() && tab->GetLockPane()->IsShownOnScreen() && !tab->GetList()->IsShown();
    }
    bool PreviewShown()
    {
        PreviewTip* popup = frame->Preview().Popup();
        return popup && popup->IsShownOnScreen();
    }

    int caseNumber = 0;
    historywindow::Window window;
    MainFrame*& frame = window.frame;
    CHFrame*& tab = window.tab;
    std::unique_ptr<testsupport::Child> peer;
    std::vector<wxString> errors;
};

struct HeldCase
{
    const char* name;
    const char* key;    // the history's password; "" for none
    bool heldAtStart;   // the other program holds the file before the window is made
    bool unlockedFirst; // the password was entered before the file was taken
    // What the user does while the file is held, and what the window shows
    // meanwhile (reached while the file is still held).
    std::function<void(HeldHistory&)> act;
    std::function<bool(HeldHistory&)> meanwhile;
    // What the user does once the other program has let go (may be empty),
    // and what the window shows then.
    std::function<void(HeldHistory&)> thenAct;
    std::function<bool(HeldHistory&)> afterwards;
};

const HeldCase kCases[] = {
    {"Ctrl+D shows the clips the window has, also after Escape hid it", "", false, false,
     [](HeldHistory& t) {
         t.ShowWithCtrlD();
         t.HideWithEscape();
         t.ShowWithCtrlD();
     },
     [](HeldHistory& t) { return t.FrameInFront() && t.ListShown() && t.Rows() == 3 && t.NoticeSaysHeld(); },
     nullptr,
     // The preview the lock kept back shows too.
     [](HeldHistory& t) { return !t.NoticeSaysHeld() && t.Rows() == 3 && t.PreviewShown(); }},
    {"a search typed meanwhile keeps the list and is made once the file is free", "", false, false,
     [](HeldHistory& t) {
         t.ShowWithCtrlD();
         t.Type({"type oldest"});
     },
     [](HeldHistory& t) { return t.FrameInFront() && t.Rows() == 3 && t.NoticeSaysHeld(); },
     nullptr,
     [](HeldHistory& t) { return !t.NoticeSaysHeld() && t.Rows() == 1; }},
    {"a start while the file is held shows an empty list until it is free", "", true, false,
     [](HeldHistory& t) { t.ShowWithCtrlD(); },
     [](HeldHistory& t) { return t.FrameInFront() && t.ListShown() && t.Rows() == 0 && t.NoticeSaysHeld(); },
     nullptr,
     [](HeldHistory& t) { return !t.NoticeSaysHeld() && t.ListShown() && t.Rows() == 3; }},
    {"File > Lock database locks at once", "secret", false, true,
     [](HeldHistory& t) {
         t.ShowWithCtrlD();
         t.Type({"alt+f", "l", "Return"});
     },
     [](HeldHistory& t) { return t.Locked(); },
     [](HeldHistory& t) { t.Type({"type secret", "Return"}); },
     [](HeldHistory& t) { return t.tab->IsDatabaseOpen() && t.ListShown() && t.Rows() == 3 && t.errors.empty(); }},
    {"the right password typed meanwhile opens the history once it is free", "secret", false, false,
     [](HeldHistory& t) {
         t.ShowWithCtrlD();
         t.Type({"type secret", "Return"});
     },
     [](HeldHistory& t) { return t.Locked() && t.NoticeSaysHeld() && t.errors.empty(); },
     nullptr,
     [](HeldHistory& t) {
         return t.tab->IsDatabaseOpen() && t.ListShown() && t.Rows() == 3 && !t.NoticeSaysHeld() &&
                t.errors.empty();
     }},
    {"a wrong password typed meanwhile is refused once the file is free", "secret", false, false,
     [](HeldHistory& t) {
         t.ShowWithCtrlD();
         t.Type({"type wrong", "Return"});
     },
     [](HeldHistory& t) { return t.Locked() && t.NoticeSaysHeld() && t.errors.empty(); },
     nullptr,
     [](HeldHistory& t) {
         return t.Locked() && !t.NoticeSaysHeld() && t.errors == std::vector<wxString>{"Incorrect password!"};
     }},
};

} // namespace

TEST_P(HeldHistory, TheWindowWorksOnAndCatchesUpOnceTheFileIsFree)
{
    for (const HeldCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Seed(c.key);
        if (c.heldAtStart)
            Hold(c.key);
        StartWindow();
        if (c.unlockedFirst) {
            tab->LoadDatabase(c.key);
            ASSERT_TRUE(tab->IsDatabaseOpen());
        }
        if (!c.heldAtStart)
            Hold(c.key);

        c.act(*this);
        const bool reached = testsupport::PumpUntil([&] { return c.meanwhile(*this); }, 10s);
        EXPECT_TRUE(reached && StillHeld()) << "reached " << reached << ", notice \""
                                            << tab->GetNoticeBar()->GetMessage() << "\", rows " << Rows()
                                            << ", open " << tab->IsDatabaseOpen();
        if (caseNumber == 0 && reached) {
            ASSERT_TRUE(testsupport::WaitPainted(frame));
            kittest::Capture(kittest::ScreenRectOf(frame))
                .Save(Dark() ? "history-held-elsewhere-dark" : "history-held-elsewhere-light");
        }

        Release();
        if (c.thenAct)
            c.thenAct(*this);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return c.afterwards(*this); }, 10s))
            << "notice \"" << tab->GetNoticeBar()->GetMessage() << "\", rows " << Rows() << ", open "
            << tab->IsDatabaseOpen() << ", errors " << errors.size();
        EndCase();
        ++caseNumber;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, HeldHistory, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });
