// "Copy version information" on a real history tab: the clips are counted on
// a worker connection, so the GUI thread neither reads the table nor waits
// for another program's lock on the file; the text arrives once the count
// is in.

#include "core/clips/ClipboardAccess.h"
#include "core/help/VersionInfo.h"
#include "help/AboutDlg.h"
#include "help/HelpHost.h"
#include "platform/Clipboard.h"
#include "support/FakeDesktop.h"
#include "support/HistoryTabFixture.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

namespace {

class TabHelpHost : public HelpHost
{
public:
    explicit TabHelpHost(wxWindow* window, MyTabFrameBase* tab) : window(window), tab(tab) {}

    wxWindow* Window() override { return window; }
    platform::LinkOpener& Links() override { return links; }
    MyHotKeyControlWrapper* Hotkeys() override { return nullptr; }
    LiveOptions& LiveForChange() override { return live; }
    MyTabFrameBase* CatchTab() override { return tab; }
    std::vector<MyTabFrameBase*> Tabs() override { return {tab}; }
    bool IsPortable() override { return false; }
    uint64_t CopiesAndPastes() override { return 0; }
    void LetNextClipboardChangeThrough(std::function<void()>) override {}
    void QuitAndRestart() override {}
    void WizardGone() override {}

    wxWindow* window;
    MyTabFrameBase* tab;
    testsupport::FakeLinks links;
    LiveOptions live;
};

class VersionInfoCopy : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        m_live.MonitorClipBoard = false;
    }
};

} // namespace

TEST_F(VersionInfoCopy, ClipsAreCountedOffTheGuiThreadEvenWhileTheFileIsLocked)
{
    SeedTexts({"one", "two", "three"});
    StartTab(wxSize(300, 300));
    ASSERT_TRUE(tab->IsDatabaseOpen());
    tab->GetProvider()->GetDatabase()->ExecuteUpdate("UPDATE log SET starred = 1 WHERE id = 1;");
    auto host = std::make_unique<TabHelpHost>(frame, tab);
    ASSERT_TRUE(SetClipboardText("before"));

    // Another program holds the file in a write transaction: a count on the
    // tab's own connection would stall the GUI thread until it gives up.
    wxSQLite3::Database writer;
    writer.Open(DatabasePath());
    writer.ExecuteUpdate("BEGIN EXCLUSIVE;");
    CopyVersionInformation(*host, frame);
    EXPECT_EQ(GetClipboardText(), "before") << "copied without waiting for the count";
    writer.ExecuteUpdate("COMMIT;");
    writer.Close();

    ASSERT_TRUE(testsupport::PumpUntil([&] { return GetClipboardText() != "before"; }));
    const wxString text = GetClipboardText();
    EXPECT_TRUE(text.Contains("; clips 3; starred 1 *")) << text;
    EXPECT_EQ(text, help::VersionInformation([&] {
                  help::VersionFacts facts = GatherVersionFacts(*host);
                  facts.history.clips = 3;
                  facts.history.starred = 1;
                  return facts;
              }()));

    // A count still running when the host goes is cancelled with it.
    writer.Open(DatabasePath());
    writer.ExecuteUpdate("BEGIN EXCLUSIVE;");
    CopyVersionInformation(*host, frame);
    EXPECT_EQ(host->Counter().Workers(), 1u);
    host.reset();
    writer.ExecuteUpdate("COMMIT;");
}
