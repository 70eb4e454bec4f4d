// The popup clip menu on the desktop: built from the capturing history tab,
// opened at the window in front, driven with real keys, and the chosen clip
// pasted into a peer window of another program; pictures of the menu.

#include "TextPeer.h"
#include "core/options/LiveOptions.h"
#include "core/snippets/SNDataProvider.h"
#include "gui/FakeTabHost.h"
#include "gui/KitShots.h"
#include "history/ClipMenu.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "shell/TabFactory.h"
#include "support/EventWait.h"
#include "support/FakeDesktop.h"
#include "support/FakeTimers.h"
#include "support/HistoryTabFixture.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/timer.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

class ClipMenuTest : public testsupport::HistoryTabFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        SetCurrentUiTheme(UiTheme(GetParam()));
        ApplyThemeToToolkit();
        m_live.MonitorClipBoard = false;
        m_live.Sleep = 50;
        // Clips oldest first: the menu shows the newest first.
        std::vector<wxString> texts;
        for (int i = 1; i <= 12; ++i)
            texts.push_back(wxString::Format("menu clip %d", i));
        texts.push_back("R&D\tplan");
        SeedTexts(texts);
        StartTab(wxSize(420, 360), false);
    }
    void TearDown() override
    {
        if (menu)
            menu->Destroy();
        HistoryTabFixture::TearDown();
    }
    std::string Theme() const { return GetParam() ? "dark" : "light"; }
    CClipMenu* Make(bool withHistory, platform::WindowService& windows = platform::DesktopWindows(),
                    const capture::TimerFactory& timers = capture::MakeEventLoopTimer)
    {
        CClipMenu::Links links;
        links.historyTab = [this, withHistory] { return withHistory ? tab : nullptr; };
        links.tabs = [] { return std::vector<MyTabFrameBase*>(); };
        links.live = [this]() -> const LiveOptions& { return m_live; };
        menu = new CClipMenu(nullptr, links, windows, timers);
        return menu;
    }
    // Opens the menu and chooses the item with the shortcut `key`.
    void Choose(char key)
    {
        menu->SetWhileOpen([key](wxMenu& open) {
            ASSERT_TRUE(PumpUntil([&] { return platform::gtk::IsMenuShown(open.m_menu); }));
            platform::input::SendKeyPress(key);
        });
        ASSERT_TRUE(menu->ShowMenu());
    }

    CClipMenu* menu = nullptr;
    // The window in front as the menu sees it, whose focus comes when a test
    // says so, and the clock of the menu's bound; they outlive the menu.
    testsupport::FakeWindows windows;
    testsupport::FakeTimers timers;
};

TEST_P(ClipMenuTest, ItemsAreTheNewestClipsWithTheirShortcuts)
{
    Make(true);
    wxMenu* built = menu->BuildMenu();
    ASSERT_EQ(built->GetMenuItemCount(), 10u) << "/Options/MenuCountCHItem";
    EXPECT_EQ(built->FindItemByPosition(0)->GetItemLabel(), "(&1)  R&&D plan");
    EXPECT_EQ(built->FindItemByPosition(1)->GetItemLabel(), "(&2)  menu clip 12");
    EXPECT_EQ(built->FindItemByPosition(9)->GetItemLabel(), "(&0)  menu clip 4");
    long id = 0;
    ASSERT_TRUE(built->FindItemByPosition(1)->GetHelp().ToLong(&id));
    EXPECT_EQ(id, list->GetMyItemId(list->NewestAtTop() ? list->GetItemAtRow(1) : list->GetItemAtRow(11)));

    // Without a capturing history the menu has no clips.
    menu->Destroy();
    Make(false);
    EXPECT_EQ(menu->BuildMenu()->GetMenuItemCount(), 0u);
}

TEST_P(ClipMenuTest, KeysChooseAClipThatIsPastedIntoTheWindowInFront)
{
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    Make(true);
    bool shown = false;
    platform::WindowId inFrontWhileOpen = 0;
    menu->SetWhileOpen([&](wxMenu& open) {
        ASSERT_TRUE(PumpUntil([&] { return platform::gtk::IsMenuShown(open.m_menu); }));
        shown = true;
        inFrontWhileOpen = platform::TopLevelWindow(platform::ForegroundWindow());
        testsupport::Settle();
        const platform::gtk::MenuGeometry g = platform::gtk::ShownMenuGeometry(open.m_menu);
        const kittest::Shot shot = kittest::Capture({g.x, g.y, g.width, g.height});
        EXPECT_TRUE(shot.Ok());
        if (shot.Ok())
            shot.Save("clip-menu-" + Theme());
        // Themed: the menu's surface, not the toolkit's default.
        const ThemeColour surface = GetUiTheme().SurfaceBackground;
        EXPECT_EQ(shot.At(g.x + g.width - 3, g.y + g.height / 2), surface);
        // The menu holds the keyboard: the shortcut of the third clip.
        platform::input::SendKeyPress('3');
    });
    ASSERT_TRUE(menu->ShowMenu());
    EXPECT_TRUE(shown);
    EXPECT_EQ(inFrontWhileOpen, peer.id) << "the window in front keeps its place while the menu is open";
    EXPECT_EQ(menu->PreselectedItems(), 2);
    EXPECT_TRUE(peer.Shows("menu clip 11")) << peer.Last();
    EXPECT_FALSE(menu->IsShowing());
    EXPECT_FALSE(frame->IsShown()) << "the main window stays hidden";
}

// After the menu closed, the paste goes to the window that was in front
// when it opened. Still in front, it is waited for by the paste itself, as
// every paste waits. Another window came to the front meanwhile: that one is
// asked back and the paste waits on the loop (a timer fires meanwhile) until
// it holds the keyboard, within the one bound of every paste.
TEST_P(ClipMenuTest, ThePasteWaitsOnTheLoopForTheWindowInFront)
{
    if (GetParam())
        GTEST_SKIP() << "no picture here: one theme is enough";
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    windows.windows = {77, 88};
    windows.active = windows.focus = 77;
    Make(true, windows, timers.Factory());
    // Opens the menu; `switched`: another window comes to the front while
    // it is open.
    const auto choose = [&](char key, bool switched) {
        menu->SetWhileOpen([&, key, switched](wxMenu& open) {
            ASSERT_TRUE(PumpUntil([&] { return platform::gtk::IsMenuShown(open.m_menu); }));
            if (switched)
                windows.active = windows.focus = 88;
            platform::input::SendKeyPress(key);
        });
        ASSERT_TRUE(menu->ShowMenu());
    };

    choose('3', false);
    EXPECT_TRUE(windows.watchers.empty()) << "no wait of the menu's own";
    EXPECT_EQ(windows.log, "");
    EXPECT_TRUE(peer.Shows("menu clip 11")) << peer.Last();
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsPasting(); }));

    choose('3', true);
    EXPECT_EQ(windows.log, "activate(77) ");
    ASSERT_TRUE(PumpUntil([&] { return !windows.watchers.empty(); })) << "waits for the focus";
    bool fired = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    timer.StartOnce(20);
    ASSERT_TRUE(PumpUntil([&] { return fired; }));
    EXPECT_FALSE(tab->IsPasting()) << "nothing pasted before the window has the keyboard";

    windows.active = windows.focus = 77;
    for (auto* watch : std::vector(windows.watchers))
        watch->changed();
    EXPECT_TRUE(peer.Shows("menu clip 11menu clip 11")) << peer.Last();
    EXPECT_TRUE(windows.watchers.empty());
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsPasting(); }));

    // The focus never reported: the paste goes on at the bound.
    choose('2', true);
    ASSERT_TRUE(PumpUntil([&] { return !windows.watchers.empty(); }));
    timers.Advance(HistoryPaster::KeyboardWaitBound(int(m_live.Sleep)) - 1);
    EXPECT_FALSE(tab->IsPasting());
    timers.Advance(1);
    EXPECT_TRUE(peer.Shows("menu clip 11menu clip 11menu clip 12")) << peer.Last();
}

// A snippet chosen in the menu expands its clipboard and history macros as
// a paste from its own tab does.
TEST_P(ClipMenuTest, ASnippetFromTheMenuReadsTheClipboardAndTheHistory)
{
    if (GetParam())
        GTEST_SKIP() << "no picture here: one theme is enough";
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    m_config->Write("/Tab/2/type", 2);
    FakeTabHost snippetHost;
    snippetHost.databasePath = wxString::FromUTF8(m_dir.File("data/macros.sdb"));
    MyTabFrameBase* snippets = CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/2", wxID_ANY, snippetHost);
    ASSERT_NE(snippets, nullptr);
    snippets->StartWork();
    auto* store = dynamic_cast<SNDataProvider*>(snippets->GetDataProvider());
    ASSERT_TRUE(store && store->IsOpen());
    SNDataPtr item = CreateSnippetData(SNT_TEXT);
    item->name = "macros";
    item->data = "[{{CLIPTEXT}}|{{CLIPTEXT 2}}|{{CLIPTEXT = 3}}]";
    item->pid = 0;
    item->pos = 1;
    ASSERT_TRUE(store->SaveSnippetData(item));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("on the clipboard"));
    wxTheClipboard->Close();

    // Snippets only: the single snippet tab's items are the menu.
    m_live.MenuCountCHItem = 0;
    CClipMenu::Links links;
    links.historyTab = [this] { return tab; };
    links.tabs = [snippets] { return std::vector<MyTabFrameBase*>{snippets}; };
    menu = new CClipMenu(nullptr, links);
    Choose('1');
    EXPECT_TRUE(peer.Shows("[on the clipboard|menu clip 12|menu clip 3]")) << peer.Last();
    ASSERT_TRUE(PumpUntil([&] { return !tab->IsPasting(); }));
}

INSTANTIATE_TEST_SUITE_P(Themes, ClipMenuTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
