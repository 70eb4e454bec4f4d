// The program-wide commands in the tabs' menus and their check and enable
// states.

#include "shell/MainFrameCommands.h"

#include "core/shell/FrameCommands.h"
#include "core/shell/ProgramLinks.h"
#include "core/program/StartStatistics.h"
#include "core/snippets/SNDataProvider.h"
#include "kit/LinkOffer.h"
#include "platform/DesktopServices.h"
#include "platform/KeepAbove.h"
#include "platform/WindowControl.h"
#include "options/COptionsDlg.h"
#include "tabs/HistoryTabActions.h"
#include "shell/MainFrameHelpLinks.h"
#include "shell/MainFrameOptionsHost.h"
#include "tabs/MyTabFrameBase.h"
#include "tools/CleanupWizard.h"
#include "updates/AppUpdater.h"
#include "tabs/TabList.h"
#include "tabs/SnippetTabActions.h"
#include "tabs/CleanupTarget.h"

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

// The commands whose menu entries have a state that can change. Each is in kHandled too; an id
// listed there alone never reaches OnUpdate, so its entry gets no state from here.
constexpr int kWithState[] = {
    framecmd::MonitorClipboard, framecmd::HideAfterPasting, framecmd::ShowStars,
    framecmd::AutoShowSmartCaptureMenu, framecmd::AlwaysOnTop, framecmd::CleanupWizard,
    framecmd::LockAllDatabases,
};

// The flush stores the setting at once instead of with the options saved at exit, so a run that
// ends abruptly keeps the toggle.
void WriteAndFlush(const wxString& key, bool value)
{
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(key, value);
    config->Flush();
}

// A link that IsProgramLink turns down is dropped silently: nothing opens and no message appears.
void OpenLink(wxWindow* parent, const wxString& link)
{
    if (programlinks::IsProgramLink(link))
        OpenLinkOrOffer(parent, platform::DesktopLinks(), link);
}

} // namespace

MainFrame::Commands::Commands(MainFrame& frame) : m_frame(frame)
{
    for (int id : kHandled)
        m_frame.Bind(wxEVT_MENU, &Commands::OnCommand, this, id);
    for (int id : kWithState)
        m_frame.Bind(wxEVT_UPDATE_UI, &Commands::OnUpdate, this, id);
}

// Unbind matches event type, id, method and object, so both loops have to mirror the
// constructor's. The frame owns this object and its event tables are still there while its members
// are destroyed.
MainFrame::Commands::~Commands()
{
    for (int id : kHandled)
        m_frame.Unbind(wxEVT_MENU, &Commands::OnCommand, this, id);
    for (int id : kWithState)
        m_frame.Unbind(wxEVT_UPDATE_UI, &Commands::OnUpdate, this, id);
}

// Flips the live value first and stores the result, so the two agree. The menu's check mark needs
// no call from here: OnUpdate reads the live value at the next update request.
void MainFrame::OnMonitorClipboard()
{
    m_options.Live.MonitorClipBoard = !m_options.Live.MonitorClipBoard;
    WriteAndFlush("/Options/MonitorClipBoard", m_options.Live.MonitorClipBoard);
}

// The window style is the only record of this state; the menu toggle and the check mark both read
// it here.
bool MainFrame::IsAlwaysOnTop() const
{
    return HasFlag(wxSTAY_ON_TOP);
}

void MainFrame::SetAlwaysOnTop(bool on)
{
    // Starts from the current style so that only the stay-on-top bit changes and the frame's other
    // style bits survive.
    long style = GetWindowStyleFlag();
    style = on ? (style | wxSTAY_ON_TOP) : (style & ~long(wxSTAY_ON_TOP));
    SetWindowStyleFlag(style);
    // GTK asks the window manager for a mapped window only once it is
    // shown; ask directly so the state follows at once.
    if (IsShown())
        platform::SetKeepAbove(platform::WindowIdOfNativeHandle(GetHandle()), on);
}

void MainFrame::Commands::OnCommand(wxCommandEvent& event)
{
    LiveOptions& live = m_frame.m_options.Live;
    switch (event.GetId()) {
    case framecmd::MonitorClipboard:
        m_frame.OnMonitorClipboard();
        break;
    case framecmd::HideAfterPasting:
        live.HideWindowAfter = !live.HideWindowAfter; // written at exit
        break;
    case framecmd::ShowStars:
        live.ShowStarsInList = !live.ShowStarsInList;
        WriteAndFlush("/Options/ShowStarsInList", live.ShowStarsInList);
        // Tabs in the background are redrawn too, so none shows the old stars when it becomes
        // current.
        for (MyTabFrameBase* tab : m_frame.m_tabs)
            tab->Refresh(false);
        break;
    case framecmd::AutoShowSmartCaptureMenu:
        live.AutoShowSmartCaptureMenu = !live.AutoShowSmartCaptureMenu;
        WriteAndFlush("/Options/AutoShowSmartCaptureMenu", live.AutoShowSmartCaptureMenu);
        break;
    case framecmd::AlwaysOnTop:
        m_frame.SetAlwaysOnTop(!m_frame.IsAlwaysOnTop());
        break;
    case framecmd::Options:
        RunOptionsDialog();
        break;
    case framecmd::CheckForUpdates:
        // Without an updater the command does nothing.
        if (m_frame.m_updater)
            m_frame.m_updater->CheckNow();
        break;
    case framecmd::LockAllDatabases: {
        // The current tab last, taken before the loop: no tab is left out
        // whatever a lock does to the notebook.
        MyTabFrameBase* const current = m_frame.m_currentTab;
        for (MyTabFrameBase* tab : m_frame.m_tabs)
            if (tab != current)
                tab->LockDatabase();
        // With no current tab the loop above has skipped none, so nothing is left to lock.
        if (current)
            current->LockDatabase();
        break;
    }
    case framecmd::MinimizeToTray:
        m_frame.HideMainWindow();
        break;
    case framecmd::Exit:
        // Without force, so an open modal dialog or the user's answer can still stop the exit,
        // unlike the restart in RunOptionsDialog.
        m_frame.Quit(false);
        break;
    case framecmd::CleanupWizard:
        // The wizard works on the history that receives clipboard changes, not on the current tab.
        // When that gives no history it still opens, with a null target.
        if (HistoryTabActions* history = HistoryOf(m_frame.CatchTab()))
            CleanupWizard::ShowFor(&m_frame, history->MakeCleanupTarget());
        else
            CleanupWizard::ShowFor(&m_frame, nullptr);
        break;
    case framecmd::HomePage:
        OpenLink(&m_frame, programlinks::WithSource(g_linkHome, programlinks::kMainMenuSource));
        break;
    case framecmd::SendFeedback:
        OpenLink(&m_frame, programlinks::WithSource(g_linkContact, programlinks::kMainMenuSource));
        break;
    case framecmd::Help:
        OpenLink(&m_frame, programlinks::WithSource(g_linkHelp, programlinks::kMainMenuSource));
        break;
    case framecmd::CommunityPage:
        OpenLink(&m_frame, programlinks::CommunityPageLink());
        break;
    case framecmd::About:
    case framecmd::WhatsNew:
    case framecmd::RunTutorial:
    case framecmd::Share:
    case framecmd::CopyVersionInformation:
        m_frame.HelpPart().RunCommand(event.GetId());
        break;
    // Every id in kHandled has a case above. An id added there without one lands here, and Skip
    // lets the search for a handler go on.
    default:
        event.Skip();
        break;
    }
}

// Gathers the frame's state into plain values and leaves the decision to FrameCommandUpdate.
// Nothing is kept between calls, so a changed option shows at the next request. It runs often, for
// each command in kWithState, so it should stay cheap.
void MainFrame::Commands::OnUpdate(wxUpdateUIEvent& event)
{
    framecmd::FrameCommandInputs in;
    const LiveOptions& live = m_frame.m_options.Live;
    in.monitorClipboard = live.MonitorClipBoard;
    in.hideWindowAfter = live.HideWindowAfter;
    in.showStarsInList = live.ShowStarsInList;
    in.autoShowSmartCaptureMenu = live.AutoShowSmartCaptureMenu;
    in.alwaysOnTop = m_frame.IsAlwaysOnTop();
    in.catchTabExists = m_frame.m_catchTab != nullptr;
    // Without a catch tab the database counts as closed and its path is empty.
    in.catchTabDatabaseOpen = m_frame.m_catchTab && m_frame.m_catchTab->IsDatabaseOpen();
    in.catchTabDatabasePath = m_frame.m_catchTab ? m_frame.m_catchTab->GetDatabasePath() : wxString();
    // One tab that is both open and encrypted is enough. An encrypted tab that is closed beside an
    // open plain one does not set the flag, as neither meets both conditions.
    for (MyTabFrameBase* tab : m_frame.m_tabs) {
        if (tab->IsDatabaseOpen() && tab->IsDatabaseEncrypted())
            in.anyEncryptedDatabaseOpen = true;
    }
    // An empty result means the id has no state here; the event is then skipped so that another
    // handler may answer it.
    const auto state = framecmd::FrameCommandUpdate(event.GetId(), in);
    if (!state) {
        event.Skip();
        return;
    }
    event.Enable(state->enabled);
    // The check value is optional as well: without one only the enabled state is set.
    if (state->checked)
        event.Check(*state->checked);
}

// The options dialog; every setting its pages change reaches the running
// program at OK.
void MainFrame::Commands::RunOptionsDialog()
{
    // Runs before the dialog opens, so the snippet changes go to their writers even if the user
    // cancels.
    m_frame.SaveSnippetStores();
    // Clears a request left by an earlier dialog, such as one that was cancelled; only a request
    // made from here on can cause a restart.
    m_frame.m_needRestart = false;
    MainFrameOptionsHost host(m_frame);
    // A copy taken before the pages can change the live options. If it was false and is true after
    // OK, every tab searches again; if it is unchanged, no search is repeated.
    const bool otherLayouts = m_frame.m_options.Live.SearchOtherKeyboardLayouts;
    int result = wxID_CANCEL;
    {
        // The inner scope destroys the dialog, a child of the frame, before the code below can
        // quit the program or move the focus.
        COptionsDlg dialog(&m_frame, host);
        result = dialog.ShowModal();
        if (result == wxID_OK) {
            wxConfigBase* config = wxConfigBase::Get();
            m_frame.m_options.LoadFilters(*config);
            if (HistoryTabActions* history = HistoryOf(m_frame.m_catchTab))
                history->LoadFormatFilters();
            m_frame.LoadHotkeyFilters();
            if (m_frame.m_options.Live.SearchOtherKeyboardLayouts != otherLayouts)
                for (MyTabFrameBase* tab : m_frame.m_tabs)
                    tab->ApplySearch();
        }
    }
    // A restart needs OK, a request and a restarter; after Cancel a request has no effect.
    if (result == wxID_OK && m_frame.m_needRestart && m_frame.m_restarter) {
        // Saves the state like any quit, then starts the program again.
        m_frame.Quit(true);
        m_frame.m_restarter();
        return;
    }
    // Reached after Cancel and after an OK without a restart, so the keyboard goes back to the
    // current tab's list either way.
    if (m_frame.m_currentTab)
        m_frame.m_currentTab->SetFocusToTree();
}
