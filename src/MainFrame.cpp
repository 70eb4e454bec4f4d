/*
 * Builds the main window and keeps the notebook's pages, the Tabs list and the CurrentTab and
 * CatchTab pointers in step. Create follows the constructor and needs the settings object to
 * exist; it loads the options, then CreateLayout builds the notebook, and LoadTabs passes the
 * active tab groups from the settings to LoadTab. Clipboard changes travel from the listener
 * through m_catchSink to the tab in CatchTab. Menu and update-UI events that the frame leaves
 * unhandled go to CurrentTab.
 */
#include "MainFrame.h"

#include "core/LiveOptions.h"
#include "core/Version.h"
#include "core/shell/MainFrameStart.h"
#include "core/shell/ShellPaths.h"
#include "core/shell/SyntheticInput.h"
#include "core/shell/TabConfig.h"
#include "core/snippets/SNDataProvider.h"
#include "kit/MyRTFCtrl.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/WindowManagerHelper.h"
#include "shell/GuiHelpers.h"
#include "shell/MyTabFrameBase.h"
#include "shell/TabFactory.h"
#include "shell/TabList.h"

#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/wupdlock.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <ctime>

MainFrame* g_mainFrame = nullptr;

void ApplyNotebookArt(wxAuiNotebook* notebook)
{
    // The notebook owns the art provider and deletes it.
    notebook->SetArtProvider(new wxAuiDefaultTabArt());
}

// Makes the listener and connects the sink, but opens no window and starts no listening; Create
// does both.
MainFrame::MainFrame(ClipboardListener::TickSource tick)
    : m_listener(std::make_unique<ClipboardListener>(std::move(tick)))
{
    std::srand(unsigned(std::time(nullptr)));
    m_listener->SetSink(&m_catchSink);
}

void MainFrame::CatchTabSink::CatchClipboardData()
{
    // CatchTab changes as tabs come and go; look it up for every change.
    if (ClipboardCaptureSink* sink = frame->CatchTab ? frame->CatchTab->CaptureSink() : nullptr)
        sink->CatchClipboardData();
}

void MainFrame::CatchTabSink::CatchBurstEnd()
{
    if (ClipboardCaptureSink* sink = frame->CatchTab ? frame->CatchTab->CaptureSink() : nullptr)
        sink->CatchBurstEnd();
}

MainFrame::~MainFrame()
{
    DestroyShellServices();
    // No change may reach a tab that is being destroyed.
    m_listener->Stop();
    // The tabs put their menus on the frame; they go with the tabs.
    SetMenuBar(nullptr);
    // Create pushed the helper as an event handler, and wxWidgets requires pushed handlers to be
    // gone before the window is destroyed. The argument true also deletes the helper.
    if (m_layoutHelper) {
        // SaveOptions has saved the layout already.
        PopEventHandler(true);
        m_layoutHelper = nullptr;
    }
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
    // The notebook and its panels go after this; the panels close their
    // stores in their own destructors.
}

bool MainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, bool restarted, bool portable)
{
    BaseTitle = title;
    const double factor = GetMainFrameScaleFactor();
    // Rounds to whole pixels: with a factor of 1.25, a width of 450 gives 562.5 and becomes 563.
    wxSize scaled(int(std::lround(size.x * factor)), int(std::lround(size.y * factor)));
    wxPoint position = pos;

    wxConfigBase* config = wxConfigBase::Get();
    m_layoutHelper = new WindowManagerHelper(this, "SelDlg");
    m_layoutHelper->Load(position, scaled);

    const StartWindowState start = ReadStartWindowState(*config, restarted);

    SetExtraStyle(0);
    if (!wxFrame::Create(parent, id, title, position, scaled, style, "frame"))
        return false;
    // A pushed handler sees the frame's events before the frame does. It needs an existing window,
    // hence the place after wxFrame::Create.
    PushEventHandler(m_layoutHelper);
    SetDoubleBuffered(true);
    ApplyThemeToWindowFrame(this);
    SetMinSize(wxSize(int(std::lround(400 * factor)), int(std::lround(450 * factor))));

    // DatabasePathOf and BackupFolderOf resolve paths against these folders, so they are set
    // before CreateLayout makes the tabs.
    m_tabFolders = TabPathContext{g_programFolder, g_dataFolder, portable};

    // Listening starts before there are tabs; the sink drops a change while CatchTab is null.
    InitDialog();
    Options.Load(*config);
    m_listener->SetDelayCompensator(Options.Live.CatchBufferDelayCompensator);
    CreateShellServices();
    if (Options.AlwaysOnTop)
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    CreateLayout();
    IsInitialized = true;

    if (CatchTab && !CatchTab->IsDatabaseOpen()) {
        // A locked history: show its password pane.
        const int page = Notebook->GetPageIndex(CatchTab);
        if (page != wxNOT_FOUND)
            Notebook->SetSelection(size_t(page));
        CatchTab->ActivatePanel(true);
        // This branch comes before the test of start.hidden, so a locked history brings up the
        // window even when a hidden start was asked for.
        ShowMainWindow();
    } else if (!start.hidden) {
        Show();
        if (CurrentTab)
            CurrentTab->SetFocusToTree();
    }

    if (IsUpgradeFrom(Options.PreviousVersion)) {
        const bool firstRun = start.firstRun;
        // Runs from the event loop, after Create has returned. firstRun is copied because start is
        // a local of Create.
        CallAfter([this, firstRun] { OnAfterUpgrade(firstRun); });
    }
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &MainFrame::OnIconize, this);
    Bind(wxEVT_ACTIVATE, &MainFrame::OnActivate, this);
    return true;
}

void MainFrame::InitDialog()
{
    // Listening from here on; the platform keeps one change handler.
    if (!m_listener->Start())
        wxLogMessage("Clipboard changes cannot be followed");
}

// Reached when the frame's own handlers did not process the event. Menu and update-UI events count
// as handled here even if the tab ignores them or there is no tab, so they go no further. While
// m_forwarding is set, the base class takes over, which prevents endless forwarding.
bool MainFrame::TryAfter(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && !m_forwarding) {
        ForwardToCurrentTab(event);
        return true;
    }
    return wxFrame::TryAfter(event);
}

void MainFrame::ForwardToCurrentTab(wxEvent& event)
{
    if (!CurrentTab)
        return;
    // The tab's own handlers only: an event that came up from the tab must
    // not travel back up to the frame.
    m_forwarding = true;
    CurrentTab->GetEventHandler()->ProcessEventLocally(event);
    m_forwarding = false;
}

void MainFrame::SendPasteKeystroke()
{
    if (!shell::SendPasteKeystroke(Options.Live.PasteWithCtrlV))
        wxLogMessage("The paste keystroke could not be sent");
}

void MainFrame::SendText(const wxString& text)
{
    if (!shell::SendText(text.utf8_string(), Options.Live.TypeInDelay, g_useShiftReturnForTypeIn))
        wxLogMessage("The text could not be typed");
}

// Tries the password on the tabs whose database is still closed. LoadDatabase must not add or
// remove tabs, as that would invalidate the loop over Tabs.
void MainFrame::UnlockOtherTabs(const wxString& password)
{
    for (MyTabFrameBase* tab : Tabs) {
        if (!tab->IsDatabaseOpen())
            tab->LoadDatabase(password);
    }
}

void MainFrame::CreateLayout()
{
    wxWindowUpdateLocker freeze(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    RTFConverter = new MyRTFCtrl();
    // Rich, without toolbar.
    RTFConverter->Create(3, this, ID_RTF_CONVERTER, wxDefaultPosition, wxSize(-1, 150));
    RTFConverter->SetName("text");
    RTFConverter->Hide();
    sizer->Add(RTFConverter, 0, wxEXPAND);

    Notebook = new wxAuiNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    ApplyNotebookArt(Notebook);
    // Bound before LoadTabs, so that page selections made while loading reach OnPageChanged.
    Notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &MainFrame::OnPageChanged, this);
    sizer->Add(Notebook, 1, wxEXPAND);

    LoadTabs();
    ApplyInterfaceFont(false);
    // Comes after LoadTabs because LoadTab selects the page it inserts. The test is for a stored
    // value, not its number, so page 0 is restored too.
    if (auto page = StoredCurrentPage(*wxConfigBase::Get(), int(Notebook->GetPageCount())))
        Notebook->SetSelection(size_t(*page));
}

void MainFrame::LoadTabs()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (WriteDefaultTabsIfNone(*config))
        config->Flush();
    for (const TabGroup& tab : ReadTabGroups(*config)) {
        if (!tab.active)
            continue;
        // Such a group stays in the settings. LoadTab gives the same predicate to
        // PageIndexForGroup when it works out a page's position.
        if (!CanCreateTabPanel(tab.type)) {
            wxLogDebug("Tab %s of kind %ld kept without a page", tab.group, tab.type);
            continue;
        }
        LoadTab(tab.group, true);
    }
}

// With load false, removes the group's tab from the window; with load true, creates its panel and
// selects it.
void MainFrame::LoadTab(const wxString& group, bool load)
{
    if (!load) {
        if (Tabs.size() == 1) {
            wxMessageBox(_("You can't delete or deactivate the only active tab. Add or activate another tab first."),
                         _("Error"), wxOK | wxICON_ERROR, this);
            return;
        }
        MyTabFrameBase* tab = ::FindTabByConfigPath(Tabs, group);
        if (!tab)
            return;
        const int page = Notebook->GetPageIndex(tab);
        if (page == Notebook->GetSelection() && tab->ToolBar)
            tab->ToolBar->Hide();
        // The notebook owns the panel, so this drops just the pointer. This and the pointers below
        // are cleared before DeletePage, so that a page change it causes does not make
        // OnPageChanged use the removed panel.
        std::erase(Tabs, tab);
        if (CatchTab == tab)
            CatchTab = nullptr;
        if (CurrentTab == tab)
            CurrentTab = nullptr;
        if (LastUpdatedSN == tab)
            LastUpdatedSN = nullptr;
        if (page != wxNOT_FOUND)
            Notebook->DeletePage(size_t(page));
        return;
    }

    wxConfigBase* config = wxConfigBase::Get();
    const std::vector<TabGroup> groups = ReadTabGroups(*config);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const TabGroup& g) { return g.group == group; });
    // A group missing from the list is read directly from the settings, as a history tab if it has
    // no type.
    const long kind = it != groups.end() ? it->type : config->ReadLong(group + "/type", kTabHistory);
    const wxString title = it != groups.end() ? it->name : config->Read(group + "/TabName", wxString());

    MyTabFrameBase* panel =
        CreateTabPanel(kind, Notebook, group, wxWindowID(ID_FIRST_TAB + int(Notebook->GetPageCount())));
    wxASSERT_MSG(panel, "???");
    if (!panel)
        return;
    // The position can lie beyond the tabs open so far: position 3 with two tabs open becomes 2,
    // which appends.
    const size_t index = std::min(PageIndexForGroup(groups, group, CanCreateTabPanel), Tabs.size());
    panel->SetTabTitle(title);
    Tabs.insert(Tabs.begin() + std::ptrdiff_t(index), panel);
    // Tabs and the notebook get the same index here, but the user can drag pages afterwards. Find
    // a page with GetPageIndex, not by its place in Tabs.
    Notebook->InsertPage(index, panel, panel->GetTabTitle(), true);
    CurrentTab = panel;
    // With several history tabs, the one loaded last receives the clipboard changes.
    if (kind == kTabHistory)
        CatchTab = panel;
    panel->StartWork();
}

MyTabFrameBase* MainFrame::FindTabByConfigPath(const wxString& group) const
{
    return ::FindTabByConfigPath(Tabs, group);
}

void MainFrame::OnPageChanged(wxCommandEvent& event)
{
    event.Skip();
    MyTabFrameBase* old = CurrentTab;
    // The old panel is deactivated before the new one is activated. CurrentTab is null here after
    // LoadTab has removed the current tab.
    if (old)
        old->ActivatePanel(false);
    const int page = Notebook->GetSelection();
    CurrentTab = page == wxNOT_FOUND ? nullptr : dynamic_cast<MyTabFrameBase*>(Notebook->GetPage(size_t(page)));
    if (CurrentTab)
        CurrentTab->ActivatePanel(true);
    // Skipped when the selection stayed on the same tab, whose toolbar must remain visible.
    if (old && old != CurrentTab && old->ToolBar)
        old->ToolBar->Hide();
    Layout();
}

void MainFrame::ApplyInterfaceFont(bool full)
{
    const wxFont font = GetInterfaceFont();
    SetFont(font);
    if (Notebook)
        Notebook->SetFont(font);
    for (MyTabFrameBase* tab : Tabs)
        tab->ApplyInterfaceSettings(full);
    Layout();
    Refresh(true);
}

wxString MainFrame::DatabasePathOf(const wxString& group, long kind) const
{
    return GetPathToDBFileFromOptions(*wxConfigBase::Get(), m_tabFolders, group, kind);
}

wxString MainFrame::BackupFolderOf(const wxString& group) const
{
    return GetPathToBackupFolderFromOptions(*wxConfigBase::Get(), m_tabFolders, group);
}

void MainFrame::OnAfterUpgrade(bool firstRun)
{
    if (!firstRun)
        ShowMainWindow();
}

void MainFrame::SaveOptions()
{
    // The first successful pass wins: options changed after it are not written by later calls.
    if (m_optionsSaved)
        return;
    // The argument false keeps wxWidgets from creating a settings object when none is left. The
    // flag is still unset then, so a later call can try again.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    m_optionsSaved = true;
    if (m_layoutHelper)
        m_layoutHelper->Save();
    FrameStateToSave state;
    state.alwaysOnTop = HasFlag(wxSTAY_ON_TOP);
    // GetSelection gives -1 when there is no page; that is stored as 0.
    state.currentTab = Notebook ? std::max(Notebook->GetSelection(), 0) : 0;
    Options.Save(config, state);
}

void MainFrame::SaveAndDestroy()
{
    for (MyTabFrameBase* tab : Tabs) {
        if (tab->ftype != MyTabFrameBase::MFB_SN)
            continue;
        // The cast gives null for a tab without such a store, which is then skipped. Snippets are
        // saved before CloseDown begins.
        if (auto* store = dynamic_cast<SNDataProvider*>(tab->GetDataProvider()))
            store->SaveDatabase();
    }
    CloseDown(!ModalDialogShown);
}
