// A tab talks to the window around it through the host the tab factory
// hands it: where its database lives, the window title, the preview.

#include "gui/FakeTabHost.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "shell/TabFactory.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <memory>

namespace {

class TabHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 1);
        host.databasePath = wxString::FromUTF8(m_dir.File("from-host/clips.db"));
        SetLiveOptions(&host.live);
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(420, 520));
    }
    void TearDown() override
    {
        wxWeakRef<wxFrame> alive(frame);
        frame->Destroy();
        // A destroyed window is deleted at idle time.
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        }));
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    FakeTabHost host;
    wxFrame* frame = nullptr;
};

TEST_F(TabHostTest, TheFactoryHandsTheTabItsHostAndTheTabAsksItAlone)
{
    MyTabFrameBase* made = CreateTabPanel(MyTabFrameBase::MFB_CH, frame, "/Tab/1", wxID_ANY, host);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->Host(), &host);
    auto* tab = dynamic_cast<CHFrame*>(made);
    ASSERT_NE(tab, nullptr);
    host.current = tab;
    host.tabs = {tab};
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tab, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();

    // The database goes where the host says, not to a folder of its own.
    tab->StartWork();
    EXPECT_EQ(tab->GetDatabasePath(), host.databasePath);
    EXPECT_TRUE(wxFileName::FileExists(host.databasePath));
    ASSERT_TRUE(tab->IsDatabaseOpen());

    // The current tab names its view in the host's title; a tab that is
    // left hides the host's preview.
    host.titles.clear();
    tab->ActivatePanel(true);
    ASSERT_FALSE(host.titles.empty());
    EXPECT_FALSE(host.titles.back().empty());
    const int hides = host.previewHides;
    tab->ActivatePanel(false);
    EXPECT_EQ(host.previewHides, hides + 1);

    // The list reaches the preview through the same host.
    const ListHost& listHost = tab->GetList()->ActiveListHost();
    ASSERT_TRUE(listHost.hidePreview);
    listHost.hidePreview();
    EXPECT_EQ(host.previewHides, hides + 2);
}

TEST_F(TabHostTest, ATabWithoutAWindowAroundItUsesTheNullHost)
{
    auto* tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
    EXPECT_EQ(tab->HostIfAny(), nullptr);
    EXPECT_EQ(&tab->Host(), &NullTabHost::Instance());
    tab->SetHost(&host);
    EXPECT_EQ(&tab->Host(), &host);
    tab->SetHost(nullptr);
    EXPECT_EQ(&tab->Host(), &NullTabHost::Instance());
}

} // namespace
