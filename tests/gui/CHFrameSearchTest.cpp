// The history tab's search row on a real tab and database: typing narrows
// the list through the background search, Less/More/All change the rows
// shown, reset restores the list; Enter on a row and Enter in an idle search
// box paste the clip into a window of another program; pictures of a search
// result in the light and dark theme.

#include "TextPeer.h"
#include "core/clips/ClipData.h"
#include "core/clips/ClipboardAccess.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "gui/KitShots.h"
#include "history/CHFrame.h"
#include "gui/HistoryTestClips.h"
#include "history/CHTreeCtrl.h"
#include "kit/FluentSearchBox.h"
#include "kit/UiThemeSetup.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "support/EventWait.h"
#include "support/HistoryTabFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::PumpUntil;

class CHFrameSearch : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        m_config->Write("/Options/countLastClipsToShowLess", 3);
        m_config->Write("/Options/countLastClipsToShowMore", 5);
        m_config->Write("/Options/countClipsToShowMode", 1);
        // Oldest first; "alpha" six times, then two others.
        Seed({"alpha 1", "alpha 2", "alpha 3", "alpha 4", "alpha 5", "alpha 6", "beta one",
              wxString::FromUTF8("beta two ✓")});
    }
    void Seed(const std::vector<wxString>& texts) { SeedTexts(texts); }

    // `shown`: on the screen and in front; otherwise the tab never takes the
    // keyboard from the peer window.
    void Start(bool shown)
    {
        StartTab(wxSize(420, 420), shown);
        ASSERT_TRUE(tab->IsDatabaseOpen());
        if (shown) {
            ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        }
    }

    // The rows' texts, newest first.
    std::vector<wxString> Rows() const
    {
        std::vector<wxString> out;
        for (wxTreeItemId it = list->GetNewestItem(); it.IsOk(); it = list->GetOlderItem(it))
            out.push_back(list->GetItemText(it));
        return out;
    }
    std::vector<int> Ids() const
    {
        std::vector<int> out;
        for (wxTreeItemId it = list->GetNewestItem(); it.IsOk(); it = list->GetOlderItem(it))
            out.push_back(list->GetMyItemId(it));
        return out;
    }
    void Type(const wxString& text) { tab->GetSearchRow()->Editor()->SetValue(text); }
    // The background search has finished and its rows are shown.
    bool SearchDone()
    {
        return PumpUntil([&] { return !tab->IsSearchPending() && !tab->IsSearchRunning(); }, 10s);
    }
    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        ev.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(ev);
    }

};

using Texts = std::vector<wxString>;

TEST_F(CHFrameSearch, TypingNarrowsLessMoreAllAndResetRestores)
{
    Start(true);
    EXPECT_EQ(Rows(), (Texts{wxString::FromUTF8("beta two ✓"), "beta one", "alpha 6"})) << "Less: 3 newest";

    Type("BETA");
    EXPECT_TRUE(tab->IsSearchPending()) << "the typing delay runs first";
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows(), (Texts{wxString::FromUTF8("beta two ✓"), "beta one"}));
    EXPECT_TRUE(tab->IsFilterSet());

    // '_' typed by the user is a wildcard.
    Type("alpha_");
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows(), (Texts{"alpha 6", "alpha 5", "alpha 4"}));
    const std::vector<int> lessIds = Ids();

    // More appends the older matches and keeps the rows shown.
    Command(historycmd::ClipCountMore);
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows(), (Texts{"alpha 6", "alpha 5", "alpha 4", "alpha 3", "alpha 2"}));
    const std::vector<int> moreIds = Ids();
    EXPECT_EQ(std::vector<int>(moreIds.begin(), moreIds.begin() + 3), lessIds);
    EXPECT_EQ(m_config->ReadLong("/Options/countClipsToShowMode", 0), 2);

    Command(historycmd::ClipCountAll);
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows().size(), 6u);
    EXPECT_EQ(tab->RowLimit(), 0u);

    // A text that matches nothing, then one with SQL in it: no rows, no error.
    Type("no such clip");
    ASSERT_TRUE(SearchDone());
    EXPECT_TRUE(Rows().empty());
    Type("' OR 1=1 --");
    ASSERT_TRUE(SearchDone());
    EXPECT_TRUE(Rows().empty());

    // Back to Less; reset keeps All as All only when it is All, here Less.
    Command(historycmd::ClipCountLess);
    Type("alpha");
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows().size(), 3u);
    wxCommandEvent reset(wxEVT_BUTTON, HistorySearchRow::ID_RESET_FILTER);
    tab->GetEventHandler()->ProcessEvent(reset);
    EXPECT_TRUE(tab->GetSearchRow()->Editor()->IsEmpty());
    EXPECT_FALSE(tab->IsFilterSet());
    EXPECT_EQ(Rows(), (Texts{wxString::FromUTF8("beta two ✓"), "beta one", "alpha 6"}));

    // Emptying the box of a filtered list resets too.
    Type("one");
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows(), (Texts{"beta one"}));
    Type("");
    EXPECT_FALSE(tab->IsFilterSet());
    EXPECT_EQ(Rows().size(), 3u);

    // The starred view narrows what the search sees.
    Command(historycmd::ViewFirst + 1);
    EXPECT_TRUE(Rows().empty()) << "nothing is starred";
    EXPECT_EQ(tab->ViewName(), "Starred");
    Command(historycmd::ViewFirst);
    EXPECT_EQ(Rows().size(), 3u);
}

// Real keys typed in the list reach the search box as the characters they
// make: lower case stays lower case, and letters of a layout without Latin
// keys (bound to spare keycodes, as a second layout is) arrive too.
TEST_F(CHFrameSearch, KeysTypedInTheListGoToTheSearchBoxAsTyped)
{
    Start(true);
    frame->Raise();
    wxTextCtrl* search = tab->GetSearchRow()->Editor();
    for (const char* typed : {"caf", "Beta", "\xd1\x81\xd1\x8b\xd1\x80" /* сыр */}) {
        const wxString expected = wxString::FromUTF8(typed);
        SCOPED_TRACE(expected.utf8_string());
        search->ChangeValue(wxString());
        list->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list && frame->IsActive(); }));
        bool sent = false, ok = false;
        ASSERT_TRUE(platform::input::TypeText(typed, {}, [&](bool result) {
            sent = true;
            ok = result;
        }));
        ASSERT_TRUE(PumpUntil([&] { return sent; }));
        ASSERT_TRUE(ok);
        EXPECT_TRUE(PumpUntil([&] { return search->GetValue() == expected; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), search);
    }
}

// Every key the View menu shows beside a view switches to that view, from
// the list and from the search box, pressed as real keys (the toolkit sees
// "!", "@", "#"... with Shift): the three views and the label views.
TEST_F(CHFrameSearch, EveryViewKeyTheMenuShowsSwitchesTheView)
{
    {
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(DatabasePath(), wxString()));
        ASSERT_TRUE(provider.WriteOptionsString("tags", ",Work,Home,Drafts,Links,Code,Notes,Travel,Misc,"));
    }
    Start(true);
    frame->Raise();
    namespace vk = platform::keys::vk;
    const auto press = [](int digit) {
        using namespace platform::input;
        return SendKeyDown(vk::Control) && SendKeyDown(vk::Shift) && SendKeyPress(digit) &&
               SendKeyUp(vk::Shift) && SendKeyUp(vk::Control);
    };
    struct Shown
    {
        int digit;
        wxString view;
    };
    std::vector<Shown> shown;
    const wxString prefix = "Ctrl+Shift+";
    for (wxMenuItem* item : tab->Menus().ViewMenu()->GetMenuItems()) {
        const wxString keys = item->GetItemLabel().AfterFirst('\t').Strip(wxString::both);
        if (keys.empty())
            continue;
        ASSERT_TRUE(keys.StartsWith(prefix) && keys.length() == prefix.length() + 1) << keys;
        shown.push_back({int(keys.Last().GetValue()), item->GetItemLabelText()});
    }
    // The three views and the seven labels that have a key; the eighth has none.
    ASSERT_EQ(shown.size(), 10u);
    for (wxWindow* from : {static_cast<wxWindow*>(list), static_cast<wxWindow*>(tab->GetSearchRow()->Editor())}) {
        for (const Shown& s : shown) {
            SCOPED_TRACE(wxString::Format("Ctrl+Shift+%c for %s in the %s", char(s.digit), s.view,
                                          from == list ? "list" : "search box")
                             .utf8_string());
            from->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == from && frame->IsActive(); }));
            ASSERT_TRUE(press(s.digit));
            EXPECT_TRUE(PumpUntil([&] { return tab->ViewName() == s.view; })) << "view " << tab->ViewName();
            ASSERT_TRUE(SearchDone());
        }
    }
}

// Tab from the list reaches the search box, then the buttons of the search
// row; Shift+Tab goes back. Real Tab keys.
TEST_F(CHFrameSearch, TabFromTheListReachesTheSearchBoxAndItsButtons)
{
    Start(true);
    frame->Raise();
    wxTextCtrl* search = tab->GetSearchRow()->Editor();
    Type("alpha"); // a filter: the reset and clear buttons are enabled
    ASSERT_TRUE(SearchDone());
    namespace vk = platform::keys::vk;
    const auto tabKey = [](bool back) {
        using namespace platform::input;
        if (back && !SendKeyDown(vk::Shift))
            return false;
        const bool ok = SendKeyPress(vk::Tab);
        return (!back || SendKeyUp(vk::Shift)) && ok;
    };
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list && frame->IsActive(); }));
    ASSERT_TRUE(tabKey(false));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == search; })) << "Tab from the list";

    // On through the search row to a filter button.
    const auto onFilterButton = [] {
        const wxWindow* f = wxWindow::FindFocus();
        return f && (f->GetId() == HistorySearchRow::ID_RESET_FILTER || f->GetId() == HistorySearchRow::ID_CLEAR_FILTER);
    };
    for (int presses = 0; !onFilterButton() && presses < 4; ++presses) {
        wxWindow* before = wxWindow::FindFocus();
        ASSERT_TRUE(tabKey(false));
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != before; }));
    }
    ASSERT_TRUE(onFilterButton()) << "Tab never reached the reset or clear button";
    for (int presses = 0; wxWindow::FindFocus() != search; ++presses) {
        ASSERT_LT(presses, 6) << "Shift+Tab never came back to the search box";
        wxWindow* before = wxWindow::FindFocus();
        ASSERT_TRUE(tabKey(true));
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != before; })) << "Shift+Tab";
        ASSERT_NE(wxWindow::FindFocus(), list) << "Shift+Tab skipped the search box";
    }
}

TEST_F(CHFrameSearch, EnterOnARowAndInTheSearchBoxPastesIntoThePeer)
{
    // Never shown: the peer keeps the keyboard, as the window that was in
    // front before the history showed.
    Start(false);
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());

    Type("two");
    ASSERT_TRUE(SearchDone());
    ASSERT_EQ(Rows(), (Texts{wxString::FromUTF8("beta two ✓")}));
    ASSERT_TRUE(list->GetFocusedItem().IsOk()) << "the newest result is selected";

    // Enter or a double click on the row.
    auto* activated = new wxTreeEvent(wxEVT_TREE_ITEM_ACTIVATED, list->GetId());
    activated->SetEventObject(list);
    activated->SetItem(list->GetFocusedItem());
    list->GetEventHandler()->QueueEvent(activated);
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("beta two ✓"))) << peer.Last();
    // The row is marked once the paste is over, after the peer has read.
    EXPECT_TRUE(PumpUntil([&] { return list->GetMyItemData(list->GetFocusedItem())->highlighted; }));

    // Enter in the search box with no search waiting: the same paste.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, HistorySearchRow::ID_SEARCH);
    enter.SetEventObject(tab->GetSearchRow()->Editor());
    tab->GetSearchRow()->Editor()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("beta two ✓beta two ✓"))) << peer.Last();

    // Enter during the typing delay searches and pastes nothing.
    Type("one");
    ASSERT_TRUE(tab->IsSearchPending());
    tab->GetSearchRow()->Editor()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_FALSE(tab->IsSearchPending());
    ASSERT_TRUE(SearchDone());
    EXPECT_EQ(Rows(), (Texts{"beta one"}));
    // A later Enter pastes the result: a paste of the first would show
    // before it.
    tab->GetSearchRow()->Editor()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(peer.Shows(wxString::FromUTF8("beta two ✓beta two ✓beta one"))) << peer.Last();
}

// The same tab in the light or the dark theme.
class CHFrameSearchShots : public CHFrameSearch, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam()));
        CHFrameSearch::SetUp();
    }
};

TEST_P(CHFrameSearchShots, SearchResult)
{
    Start(true);
    Type("alpha");
    ASSERT_TRUE(SearchDone());
    ASSERT_EQ(Rows().size(), 3u);
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); }));
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(tab));
    ASSERT_TRUE(shot.Ok());
    shot.Save(std::string("history-search-") + (GetParam() ? "dark" : "light"));
    const UiTheme& theme = GetUiTheme();
    // Below the three rows the list is empty: its background only.
    const wxPoint below = list->ClientToScreen(wxPoint(5, list->GetClientSize().y - 3));
    EXPECT_EQ(shot.At(below.x, below.y), theme.ControlBackground);
    // The search text is painted in the box.
    EXPECT_GT(shot.CountOther(kittest::ScreenRectOf(tab->GetSearchRow()->Editor()), theme.ControlBackground), 20);
}

INSTANTIATE_TEST_SUITE_P(Themes, CHFrameSearchShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
