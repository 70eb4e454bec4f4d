// The history list when a notice comes above it (a copy over the limits,
// told above the tabs) or goes: a list showing its newest row keeps it in
// view, as it does when a clip arrives; a list scrolled elsewhere keeps the
// rows the user looks at.

#include "core/history/MyDataProvider.h"
#include "gui/HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/MenuKeys.h"
#include "gui/TestMainWindow.h"
#include "gui/LookedConfigTest.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/NoticeBar.h"
#include "shell/MainFrame.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <fstream>

using testsupport::PumpUntil;
using testsupport::Xdotool;
using namespace std::chrono_literals;

namespace {

class HistoryListNotice : public LookedConfigTest
{
protected:
    void SetUp() override
    {
        LookedConfigTest::SetUp();
        if (elsewhere)
            return;
        std::vector<wxString> texts;
        for (int i = 1; i <= 60; ++i)
            texts.push_back(wxString::Format("clip number %d", i));
        MyDataProvider seed;
        const wxString path = wxString::FromUTF8(m_dir.File("history.db"));
        ASSERT_TRUE(historytest::SeedTextClips(seed, path, texts));
        seed.Close();
        main = testsupport::MakeSettledHistoryWindow(m_dir.Path(), *m_cfg, path);
        ASSERT_TRUE(main);
        history = dynamic_cast<CHFrame*>(main->AllTabs().front());
        ASSERT_TRUE(history);
        list = history->GetList();
        main->ShowMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen() && list->GetRowCount() == 60; }));
        ASSERT_TRUE(testsupport::WaitPainted(main));
    }
    void TearDown() override
    {
        owners.clear();
        if (main)
            testsupport::DestroyAndWait(main);
        LookedConfigTest::TearDown();
    }

    // Another program offers `bytes` as text on the clipboard.
    void Offer(const std::string& bytes)
    {
        const std::string file = m_dir.File("offer" + std::to_string(owners.size()));
        std::ofstream(file, std::ios::binary) << bytes;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
    }
    bool FullyInView(const wxTreeItemId& row) const
    {
        wxRect r;
        return list->GetBoundingRect(row, r) && r.y >= 0 && r.GetBottom() < list->GetClientSize().y;
    }

    MainFrame* main = nullptr;
    CHFrame* history = nullptr;
    CHTreeCtrl* list = nullptr;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
};

// A copy over the text limit brings the notice; a copy kept after it takes
// it away. Before each, the list as the user left it: at its newest row
// (selected, as a new clip leaves it, or scrolled there by the wheel with
// an older row selected), or scrolled up to older rows (which stay where
// they are under the notice); the window shown throughout, or hidden while
// the notice comes and shown again.
TEST_P(HistoryListNotice, TheNewestRowStaysInViewAndOlderRowsStayPut)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    enum class Before { NewestSelected, WheelToTheEnd, ScrolledUp };
    struct Case
    {
        const char* what;
        const char* picture;
        Before before;
        bool hiddenMeanwhile;
    };
    const Case cases[] = {
        {"at the newest row, selected", "newest", Before::NewestSelected, false},
        {"at the newest row by the wheel, an older row selected", "wheel", Before::WheelToTheEnd, false},
        {"scrolled up to older rows", "scrolled-up", Before::ScrolledUp, false},
        {"at the newest row, hidden meanwhile", "shown-again", Before::NewestSelected, true},
    };
    const wxPoint middle = list->GetScreenRect().GetPosition() + list->GetClientSize() / 2;
    const auto wheel = [&](int button) {
        Xdotool({"mousemove", std::to_string(middle.x), std::to_string(middle.y), "click", std::to_string(button)});
    };
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(main->TabNoticeBar()->IsShown());
        main->Raise();
        list->SetFocus();
        switch (c.before) {
        case Before::NewestSelected:
            Xdotool({"key", "End"});
            ASSERT_TRUE(PumpUntil([&] { return list->GetFocusedItem() == list->GetNewestItem(); }));
            break;
        case Before::WheelToTheEnd:
            Xdotool({"key", "Home"});
            ASSERT_TRUE(PumpUntil([&] { return list->GetFirstVisibleRow() == 0; }));
            ASSERT_TRUE(PumpUntil([&] {
                wheel(5);
                return PumpUntil([&] { return FullyInView(list->GetNewestItem()); }, 200ms);
            }));
            break;
        case Before::ScrolledUp:
            Xdotool({"key", "End"});
            ASSERT_TRUE(PumpUntil([&] { return FullyInView(list->GetNewestItem()); }));
            for (int i = 0; i < 3; ++i)
                wheel(4);
            ASSERT_TRUE(PumpUntil([&] { return !FullyInView(list->GetNewestItem()); }));
            break;
        }
        ASSERT_TRUE(testsupport::Settle());
        const wxTreeItemId newest = list->GetNewestItem();
        const wxTreeItemId top = list->GetFirstVisibleItem();
        const bool atNewest = c.before != Before::ScrolledUp;
        const auto kept = [&] { return atNewest ? FullyInView(list->GetNewestItem()) : list->GetFirstVisibleItem() == top; };
        const auto where = [&] {
            wxRect r;
            list->GetBoundingRect(list->GetNewestItem(), r);
            return "newest row at " + std::to_string(r.y) + ".." + std::to_string(r.GetBottom()) + " in a list " +
                   std::to_string(list->GetClientSize().y) + " high, first row " +
                   std::to_string(list->GetFirstVisibleRow());
        };
        if (c.hiddenMeanwhile) {
            Xdotool({"key", "Escape"});
            ASSERT_TRUE(PumpUntil([&] { return !main->IsShownOnScreen(); }));
        }

        Offer(std::string(300 * 1024, 'y'));
        ASSERT_TRUE(PumpUntil([&] { return main->TabNoticeBar()->IsShown(); }, 15s)) << "no notice";
        if (c.hiddenMeanwhile) {
            // As the hotkey shows it.
            main->ShowMainWindow();
            ASSERT_TRUE(PumpUntil([&] { return main->IsShownOnScreen(); }));
        }
        ASSERT_TRUE(testsupport::WaitPainted(main));
        ASSERT_TRUE(testsupport::Settle());
        EXPECT_EQ(list->GetNewestItem(), newest) << "the copy over the limit became a row";
        EXPECT_TRUE(kept()) << "with the notice: " << where();
        kittest::Capture(kittest::ScreenRectOf(main)).Save(std::string("history-list-notice-") + c.picture + "-" + Look());

        // A copy kept: the notice goes, the new clip is the newest row.
        const std::string text = "kept after the notice " + std::to_string(++copies);
        Offer(text);
        ASSERT_TRUE(PumpUntil([&] { return !main->TabNoticeBar()->IsShown(); }, 15s)) << "the notice stayed";
        ASSERT_TRUE(PumpUntil([&] { return list->GetItemText(list->GetNewestItem()) == wxString(text); }));
        ASSERT_TRUE(testsupport::WaitPainted(main));
        ASSERT_TRUE(testsupport::Settle());
        if (atNewest) {
            EXPECT_TRUE(FullyInView(list->GetNewestItem())) << "without the notice: " << where();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, HistoryListNotice, UsersLooks(), ScreenLookTestName);

} // namespace
