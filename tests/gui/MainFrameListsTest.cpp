// The lists of the real main window with a history and a snippet tab, driven
// by real keys: keys typed in a list go on in the search box.

#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"

#include "HistoryTestClips.h"
#include "core/MyDataProvider.h"
#include "history/CHFrame.h"
#include "history/HistorySearchRow.h"
#include "kit/MyTreeBase.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "snippets/SNFrame.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tabs/MyTabFrameBase.h"

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

namespace vk = platform::keys::vk;

class MainFrameLists : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (frame) {
            EXPECT_TRUE(testsupport::DestroyAndWait(frame));
        }
        wxConfigBase::Set(nullptr);
    }

    // A shown main window with a history tab (these clips, oldest first) and
    // a snippet tab with the demo tree.
    void Start(const std::vector<wxString>& clips)
    {
        const std::string db = m_dir.File("history/clips.db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), clips));
        }
        const std::string path = m_dir.File("kestrivon.cfg");
        std::ofstream(path) << "[Options]\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                               "ShowTooltipOnHover=0\n[Stat]\nWizard=1\n"
                               "[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath="
                            << m_dir.File("snippets.sdb") << "\n";
        m_config = std::make_unique<wxFileConfig>("kestrivon", "", path, "", wxCONFIG_USE_LOCAL_FILE);
        wxConfigBase::Set(m_config.get());
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->AllTabs().size(), 2u);
        frame->ShowMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); }, 10s));
    }

    MyTabFrameBase* ShowTab(size_t index)
    {
        frame->Notebook()->SetSelection(index);
        MyTabFrameBase* tab = frame->AllTabs()[index];
        EXPECT_TRUE(PumpUntil([&] { return frame->CurrentTab() == tab && tab->GetTree()->IsShownOnScreen(); }));
        return tab;
    }

    // Gives the list the keyboard, as a click into it does.
    void FocusList(MyTabFrameBase* tab)
    {
        tab->GetTree()->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tab->GetTree() && frame->IsActive(); }));
    }

    static void Type(const char* text)
    {
        bool sent = false, ok = false;
        ASSERT_TRUE(platform::input::TypeText(text, {}, [&](bool result) {
            sent = true;
            ok = result;
        }));
        ASSERT_TRUE(PumpUntil([&] { return sent; }));
        ASSERT_TRUE(ok);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxFileConfig> m_config;
    MainFrame* frame = nullptr;
};

} // namespace

// Keys typed in a list go on in the search box at its caret: the text
// typed before stays, and letters keep the case they were typed in.
TEST_F(MainFrameLists, KeysTypedInAListGoOnInTheSearchBox)
{
    Start({"a clip"});
    struct Case
    {
        size_t tab;
        const char* first;
        const char* then;
        const char* expected;
    };
    const Case cases[] = {
        {0, "numb", "er", "number"},
        {1, "ab", "", "ab"},
        {1, "numb", "er", "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab == 0 ? "history: " : "snippets: ") + c.expected);
        MyTabFrameBase* tab = ShowTab(c.tab);
        wxTextCtrl* search = c.tab == 0 ? static_cast<CHFrame*>(tab)->GetSearchRow()->Editor()
                                        : static_cast<SNFrame*>(tab)->GetSearchEditor();
        search->ChangeValue(wxString());
        FocusList(tab);
        Type(c.first);
        ASSERT_TRUE(PumpUntil([&] { return search->GetValue() == c.first; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        if (*c.then) {
            // Down leaves the search box for the list; typing goes on there.
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == search; }));
            ASSERT_TRUE(platform::input::SendKeyPress(vk::Down));
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tab->GetTree(); }));
            Type(c.then);
        }
        EXPECT_TRUE(PumpUntil([&] { return search->GetValue() == c.expected; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), search);
    }
}
