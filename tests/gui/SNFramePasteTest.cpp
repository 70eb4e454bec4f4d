// Snippets into a window of another program: Enter's paste with its macros
// expanded (the kept clipboard put back once the peer has read it), Type
// in, and copy; an item deleted meanwhile is checked, not used.

#include "TextPeer.h"
#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/shell/SyntheticInput.h"
#include "gui/FakeTabHost.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "shell/TabFactory.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/timer.h>

#include <utility>

namespace {

using namespace std::chrono_literals;

// The window around the tab as far as a paste needs it: the real
// keystroke and a capture filter that keeps every format.
class DesktopTabHost : public FakeTabHost
{
public:
    void SendPasteKeystroke() override
    {
        ++pasteKeystrokes;
        shell::SendPasteKeystroke(false);
    }
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return &filter; }
    MyUserFormatFilter filter;
};

class SnippetPaste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Options/Backup/SnippetsBackupPath", wxString::FromUTF8(m_dir.File("backups")));
        host.databasePath = wxString::FromUTF8(m_dir.File("data/snippets.sdb"));
        host.live.Sleep = 50;
        host.live.CollapseTreeAfterPasting = false;
        SetLiveOptions(&host.live);
        // The tab is never shown: the peer keeps the keyboard.
        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(40, 40), wxSize(420, 520));
        tab = dynamic_cast<SNFrame*>(CreateTabPanel(MyTabFrameBase::MFB_SN, frame, "/Tab/1", wxID_ANY, host));
        ASSERT_NE(tab, nullptr);
        tab->StartWork();
        ASSERT_TRUE(tab->IsDatabaseOpen());
    }
    void TearDown() override
    {
        testsupport::DestroyAndWait(frame);
        platform::clipboard::ReleaseOwnership();
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
    }
    // Adds a text item at the top level and focuses it.
    void Focus(const wxString& name, const wxString& data)
    {
        SNDataPtr item = CreateSnippetData(SNT_TEXT);
        item->name = name;
        item->data = data;
        item->pid = 0;
        item->pos = 100;
        // Stored without AddNewSnippet: its editor window would take the keyboard from the peer.
        ASSERT_TRUE(tab->GetProvider()->SaveSnippetData(item));
        tab->ClearFilter();
        SNTreeCtrl* tree = tab->GetSnTree();
        tree->SetFocusedItem(tree->FindItemById(item->id));
        id = item->id;
    }
    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, command);
        tab->GetEventHandler()->ProcessEvent(event);
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    DesktopTabHost host;
    wxFrame* frame = nullptr;
    SNFrame* tab = nullptr;
    int64_t id = 0;
};

TEST_F(SnippetPaste, PasteTypeInAndCopyIntoAPeerWindow)
{
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    Focus("greeting", "Hello {{REMARK not typed}}world");
    ASSERT_TRUE(SetClipboardText("kept before"));

    Command(sncmd::Paste);
    EXPECT_TRUE(peer.Shows("Hello world")) << peer.Last();
    EXPECT_TRUE(testsupport::PumpUntil([] { return GetClipboardText() == "kept before"; }))
        << "put back after the peer read it";
    EXPECT_GE(host.hides, 1);

    Command(sncmd::TypeIn);
    EXPECT_TRUE(peer.Shows("Hello worldHello world")) << peer.Last();
    EXPECT_EQ(GetClipboardText(), "kept before") << "typing leaves the clipboard alone";

    Command(sncmd::Copy);
    EXPECT_EQ(GetClipboardText(), "Hello world");
}

// Type in chosen while a key is still held (the shortcut's Shift): the
// handler returns at once, the loop goes on (a timer fires) and the text
// goes out only once the key is let go.
TEST_F(SnippetPaste, TypeInWaitsOnTheLoopForAHeldKey)
{
    testpeer::TextPeer peer;
    ASSERT_TRUE(peer.Start());
    Focus("held", "after the key");
    struct HeldShift
    {
        HeldShift() { platform::input::SendKeyDown(platform::keys::vk::Shift); }
        ~HeldShift() { Release(); }
        void Release()
        {
            if (std::exchange(down, false))
                platform::input::SendKeyUp(platform::keys::vk::Shift);
        }
        bool down = true;
    } shift;
    ASSERT_TRUE(testsupport::PumpUntil([] { return platform::input::ModifiersDown() & platform::keys::ModShift; }));

    Command(sncmd::TypeIn);
    EXPECT_TRUE(tab->IsPasteWaiting()) << "the handler returned with the key still held";
    bool fired = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    timer.StartOnce(20);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fired; }));
    EXPECT_TRUE(tab->IsPasteWaiting()) << "nothing typed while the key is down";

    shift.Release();
    EXPECT_TRUE(peer.Shows("after the key")) << peer.Last();
    EXPECT_FALSE(tab->IsPasteWaiting());
}

TEST_F(SnippetPaste, AnItemGoneFromTheStoreIsNotPasted)
{
    Focus("gone", "never pasted");
    ASSERT_TRUE(SetClipboardText("kept"));
    ASSERT_TRUE(tab->GetProvider()->DeleteSnippet(id));
    EXPECT_EQ(tab->FocusedSnippet(false), nullptr);
    Command(sncmd::Paste);
    Command(sncmd::Copy);
    EXPECT_EQ(host.hides, 0);
    EXPECT_EQ(GetClipboardText(), "kept");
}

} // namespace
