// The program-wide commands in the tabs' menus and their check and enable
// states.

#include "shell/MainFrame.h"

#include "core/shell/FrameCommands.h"
#include "core/shell/ProgramLinks.h"
#include "core/shell/StartStatistics.h"
#include "core/snippets/SNDataProvider.h"
#include "kit/LinkOffer.h"
#include "platform/DesktopServices.h"
#include "platform/KeepAbove.h"
#include "platform/WindowControl.h"
#include "options/COptionsDlg.h"
#include "shell/HistoryTabActions.h"
#include "shell/MainFrameOptionsHost.h"
#include "shell/MyTabFrameBase.h"
#include "history/CHFrame.h"
#include "tools/CleanupWizard.h"
#include "updates/AppUpdater.h"

#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/log.h>

namespace {

// The commands the frame runs itself. The clean-up wizard comes with its
// own window; until then its command reaches no handler.
constexpr int kHandled[] = {
    framecmd::MonitorClipboard, framecmd::HideAfterPasting, framecmd::ShowStars,
    framecmd::AutoShowSmartCaptureMenu, framecmd::AlwaysOnTop, framecmd::Options,
    framecmd::LockAllDatabases, framecmd::MinimizeToTray, framecmd::Exit,
    framecmd::HomePage, framecmd::SendFeedback, framecmd::CommunityPage, framecmd::Help,
    framecmd::CheckForUpdates, framecmd::About, framecmd::WhatsNew, framecmd::RunTutorial,
    framecmd::Share, framecmd::CopyVersionInformation, framecmd::CleanupWizard,
};

constexpr int kWithState[] = {
    framecmd::MonitorClipboard, framecmd::HideAfterPasting, framecmd::ShowStars,
    framecmd::AutoShowSmartCaptureMenu, framecmd::AlwaysOnTop, framecmd::CleanupWizard,
    framecmd::LockAllDatabases,
};

void WriteAndFlush(const wxString& key, bool value)
{
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(key, value);
    config->Flush();
}

void OpenLink(wxWindow* parent, const wxString& link)
{
    if (programlinks::IsProgramLink(link))
        OpenLinkOrOffer(parent, platform::DesktopLinks(), link);
}

} // namespace

void MainFrame::BindFrameCommands()
{
    for (int id : kHandled)
        Bind(wxEVT_MENU, &MainFrame::OnFrameCommand, this, id);
    for (int id : kWithState)
        Bind(wxEVT_UPDATE_UI, &MainFrame::OnFrameCommandUpdate, this, id);
}

void MainFrame::OnMonitorClipboard()
{
    m_options.Live.MonitorClipBoard = !m_options.Live.MonitorClipBoard;
    WriteAndFlush("/Options/MonitorClipBoard", m_options.Live.MonitorClipBoard);
}

bool MainFrame::IsAlwaysOnTop() const
{
    return HasFlag(wxSTAY_ON_TOP);
}

void MainFrame::SetAlwaysOnTop(bool on)
{
    long style = GetWindowStyleFlag();
    style = on ? (style | wxSTAY_ON_TOP) : (style & ~long(wxSTAY_ON_TOP));
    SetWindowStyleFlag(style);
    // GTK asks the window manager for a mapped window only once it is
    // shown; ask directly so the state follows at once.
    if (IsShown())
        platform::SetKeepAbove(platform::WindowIdOfNativeHandle(GetHandle()), on);
}

void MainFrame::OnFrameCommand(wxCommandEvent& event)
{
    LiveOptions& live = m_options.Live;
    switch (event.GetId()) {
    case framecmd::MonitorClipboard:
        OnMonitorClipboard();
        break;
    case framecmd::HideAfterPasting:
        live.HideWindowAfter = !live.HideWindowAfter; // written at exit
        break;
    case framecmd::ShowStars:
        live.ShowStarsInList = !live.ShowStarsInList;
        WriteAndFlush("/Options/ShowStarsInList", live.ShowStarsInList);
        for (MyTabFrameBase* tab : m_tabs)
            tab->Refresh(false);
        break;
    case framecmd::AutoShowSmartCaptureMenu:
        live.AutoShowSmartCaptureMenu = !live.AutoShowSmartCaptureMenu;
        WriteAndFlush("/Options/AutoShowSmartCaptureMenu", live.AutoShowSmartCaptureMenu);
        break;
    case framecmd::AlwaysOnTop:
        SetAlwaysOnTop(!IsAlwaysOnTop());
        break;
    case framecmd::Options:
        OnOptions();
        break;
    case framecmd::CheckForUpdates:
        if (m_updater)
            m_updater->CheckNow();
        break;
    case framecmd::LockAllDatabases: {
        const int selected = m_notebook->GetSelection();
        for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) {
            if (int(i) == selected)
                continue;
            if (auto* tab = dynamic_cast<MyTabFrameBase*>(m_notebook->GetPage(i)))
                tab->LockDatabase();
        }
        if (selected != wxNOT_FOUND) {
            if (auto* tab = dynamic_cast<MyTabFrameBase*>(m_notebook->GetPage(size_t(selected))))
                tab->LockDatabase();
        }
        break;
    }
    case framecmd::MinimizeToTray:
        HideMainWindow();
        break;
    case framecmd::Exit:
        Quit(false);
        break;
    case framecmd::CleanupWizard:
        CleanupWizard::ShowFor(this, dynamic_cast<CHFrame*>(CatchTab()));
        break;
    case framecmd::HomePage:
        OpenLink(this, programlinks::WithSource(g_linkHome, programlinks::kMainMenuSource));
        break;
    case framecmd::SendFeedback:
        OpenLink(this, programlinks::WithSource(g_linkContact, programlinks::kMainMenuSource));
        break;
    case framecmd::Help:
        OpenLink(this, programlinks::WithSource(g_linkHelp, programlinks::kMainMenuSource));
        break;
    case framecmd::CommunityPage:
        OpenLink(this, programlinks::CommunityPageLink());
        break;
    case framecmd::About:
    case framecmd::WhatsNew:
    case framecmd::RunTutorial:
    case framecmd::Share:
    case framecmd::CopyVersionInformation:
        OnHelpCommand(event.GetId());
        break;
    default:
        event.Skip();
        break;
    }
}

void MainFrame::OnFrameCommandUpdate(wxUpdateUIEvent& event)
{
    framecmd::FrameCommandInputs in;
    const LiveOptions& live = m_options.Live;
    in.monitorClipboard = live.MonitorClipBoard;
    in.hideWindowAfter = live.HideWindowAfter;
    in.showStarsInList = live.ShowStarsInList;
    in.autoShowSmartCaptureMenu = live.AutoShowSmartCaptureMenu;
    in.alwaysOnTop = IsAlwaysOnTop();
    in.catchTabExists = m_catchTab != nullptr;
    in.catchTabDatabaseOpen = m_catchTab && m_catchTab->IsDatabaseOpen();
    in.catchTabDatabasePath = m_catchTab ? m_catchTab->GetDatabasePath() : wxString();
    for (MyTabFrameBase* tab : m_tabs) {
        if (tab->IsDatabaseOpen() && tab->IsDatabaseEncrypted())
            in.anyEncryptedDatabaseOpen = true;
    }
    const auto state = framecmd::FrameCommandUpdate(event.GetId(), in);
    if (!state) {
        event.Skip();
        return;
    }
    event.Enable(state->enabled);
    if (state->checked)
        event.Check(*state->checked);
}

// The options dialog; every setting its pages change reaches the running
// program at OK.
void MainFrame::OnOptions()
{
    for (MyTabFrameBase* tab : m_tabs) {
        if (tab->GetKind() != MyTabFrameBase::MFB_SN)
            continue;
        if (auto* store = dynamic_cast<SNDataProvider*>(tab->GetDataProvider()))
            store->SaveDatabase();
    }
    m_modalShown = true;
    m_needRestart = false;
    MainFrameOptionsHost host(*this);
    const bool otherLayouts = m_options.Live.SearchOtherKeyboardLayouts;
    int result = wxID_CANCEL;
    {
        COptionsDlg dialog(this, host);
        result = dialog.ShowModal();
        if (result == wxID_OK) {
            wxConfigBase* config = wxConfigBase::Get();
            m_options.LoadFilters(*config);
            if (auto* history = dynamic_cast<HistoryTabActions*>(m_catchTab))
                history->LoadFormatFilters();
            LoadHotkeyFilters();
            if (m_options.Live.SearchOtherKeyboardLayouts != otherLayouts)
                for (MyTabFrameBase* tab : m_tabs)
                    tab->ApplySearch();
        }
    }
    m_modalShown = false;
    if (result == wxID_OK && m_needRestart && m_restarter) {
        // Saves the state like any quit, then starts the program again.
        Quit(true);
        m_restarter();
        return;
    }
    if (m_currentTab)
        m_currentTab->SetFocusToTree();
}
