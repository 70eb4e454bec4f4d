#pragma once

// A history tab in a frame of its own on a history database in a temporary
// folder, with a private configuration and live options: what the tests of
// the history tab share. Tests add their own settings in SetUp after the
// base, seed the database, then start the tab.

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/theme/UiTheme.h"
#include "gui/HistoryTestClips.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "kit/UiThemeSetup.h"
#include "platform/Clipboard.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <vector>

namespace testsupport {

class HistoryTabFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("test.cfg"));
        m_config->Write("/Tab/1/type", 1);
        m_config->Write("/Tab/1/DBPath", DatabasePath());
        SetLiveOptions(&m_live);
    }
    void TearDown() override
    {
        DestroyAndWait(frame);
        frame = nullptr;
        platform::clipboard::ReleaseOwnership();
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
        SetCurrentUiTheme(UiTheme(false));
    }

    wxString DatabasePath() const { return wxString::FromUTF8(m_dir.File("data/history/clips.db")); }

    // Stores text clips, oldest first, before the tab opens the database.
    void SeedTexts(const std::vector<wxString>& texts)
    {
        MyDataProvider provider;
        ASSERT_TRUE(historytest::SeedTextClips(provider, DatabasePath(), texts));
    }

    // The tab, working, in a frame; shown unless `shown` is false.
    void StartTab(const wxSize& size, bool shown = true)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), size);
        frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
        sizer->Add(tab, 1, wxEXPAND);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        list = tab->GetList();
        if (shown) {
            frame->Show();
            frame->Layout();
        }
    }

    TempDir m_dir;
    wxConfigBase* m_config = nullptr;
    LiveOptions m_live;
    wxFrame* frame = nullptr;
    CHFrame* tab = nullptr;
    CHTreeCtrl* list = nullptr;
};

} // namespace testsupport
