#include "shell/MainFrame.h"

#include "help/FirstRunWizard.h"

#include "updates/AppUpdater.h"
#include "core/options/LiveOptions.h"
#include "core/util/Version.h"
#include "core/capture/CaptureService.h"
#include "core/capture/ClipboardClipSource.h"
#include "core/shell/MainFrameStart.h"
#include "core/shell/ModifierReleaseWait.h"
#include "core/program/ShellPaths.h"
#include "core/shell/SyntheticInput.h"
#include "core/shell/TabConfig.h"
#include "core/shell/TabPaths.h"
#include "core/shell/UpdateCheckSchedule.h"
#include "core/snippets/SNDataProvider.h"
#include "core/layout/WindowFit.h"
#include "kit/FluentNotebook.h"
#include "kit/GuiHelpers.h"
#include "kit/FluentToolTip.h"
#include "kit/NoticeBar.h"
#include "kit/ProgramWindows.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/WindowManagerHelper.h"
#include "platform/DesktopNotifications.h"
#include "platform/GtkTheme.h"
#include "shell/CTrayIcon.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrameCommands.h"
#include "shell/MainFrameHelpLinks.h"
#include "shell/MainFrameQuit.h"
#include "tools/CleanupWizard.h"
#include "shell/MainFrameShellLinks.h"
#include "shell/MainFrameTabLinks.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/TabFactory.h"
#include "tabs/TabList.h"
#include "tabs/SnippetTabActions.h"
#include "kit/MessageBox.h"

#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/wupdlock.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

void ApplyNotebookArt(wxAuiNotebook* notebook)
{
    notebook->SetArtProvider(new FluentTabArt());
}

MainFrame::MainFrame(Clock& clock)
    : m_tabLinks(std::make_unique<TabLinks>(*this))
    , m_capture(capture::MakeClipboardCaptureService([this]() -> const LiveOptions& { return m_options.Live; }))
    , m_listener(std::make_unique<ClipboardListener>(clock))
    , m_clock(clock)
{
    PreviewController::Frame previewSide;
    previewSide.currentTab = [this] { return m_currentTab; };
    previewSide.tabs = [this] { return m_tabs; };
    previewSide.settled = [this] { return m_initialized && !ModalRunning(); };
    previewSide.live = [this]() -> const LiveOptions& { return m_options.Live; };
    m_preview = std::make_unique<PreviewController>(*this, std::move(previewSide));
    std::srand(unsigned(std::time(nullptr)));
    m_listener->SetSink(m_capture.get());
}

void MainFrame::SetCatchTab(MyTabFrameBase* tab)
{
    m_catchTab = tab;
    HistoryTabActions* history = HistoryOf(tab);
    m_capture->SetCatcher(history ? history->ResultsObserver() : nullptr);
}

MainFrame::~MainFrame()
{
    // The strip goes before the tabs, which may still end their notices.
    m_tabNotice = nullptr;
    m_tabNoticeOf = nullptr;
    // What a paste puts back at its end goes through this window's parts.
    for (MyTabFrameBase* tab : m_tabs)
        tab->EndPastes();
    if (m_wizard) {
        m_wizard->Detach();
        m_wizard->Destroy();
        m_wizard = nullptr;
    }
    DestroyShellServices();
    // No change may reach a tab that is being destroyed.
    m_listener->Stop();
    // The tabs leave the service after the frame's members are gone: it
    // asks nothing of the frame from here on.
    m_capture->SetCatcher(nullptr);
    m_capture->SetOptions({});
    // The tabs put their menus on the frame; they go with the tabs.
    SetMenuBar(nullptr);
    // SaveOptions has saved the layout already.
    if (m_layoutHelper && GetEventHandler() == m_layoutHelper.get())
        PopEventHandler(false);
    // The notebook and its panels go after this; the panels close their
    // stores in their own destructors, without a window around them.
    for (MyTabFrameBase* tab : m_tabs)
        tab->SetHost(nullptr);
}

bool MainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, bool restarted, bool portable)
{
    m_baseTitle = title;
    const double factor = GetMainFrameScaleFactor();
    wxSize scaled(int(std::lround(size.x * factor)), int(std::lround(size.y * factor)));
    wxPoint position = pos;

    wxConfigBase* config = wxConfigBase::Get();
    m_layoutHelper = std::make_unique<WindowManagerHelper>(this, "SelDlg");
    m_layoutHelper->Load(position, scaled);
    // No place of its own: the corner of the room every window keeps inside
    // the work area, its frame no larger than that room. Asked for
    // literally, -1 puts the frame's left border off the screen; left to the
    // window manager, the window moves after its first dialogs are placed on
    // it.
    const bool placeInRoom = position.x == wxDefaultCoord || position.y == wxDefaultCoord;
    if (placeInRoom) {
        const wxRect area = WorkAreaAt(wxPoint(std::max(position.x, 0), std::max(position.y, 0)));
        const LayoutRect room = RoomIn({area.x, area.y, area.width, area.height}, kPlacementMargin);
        if (position.x == wxDefaultCoord)
            position.x = room.x;
        if (position.y == wxDefaultCoord)
            position.y = room.y;
        scaled.DecTo(wxSize(room.width, room.height));
    }
    m_layoutHelper->PlaceOnFirstShow(position);

    const StartWindowState start = ReadStartWindowState(*config, restarted);

    SetExtraStyle(0);
    if (!wxFrame::Create(parent, id, title, position, scaled, style, "frame"))
        return false;
    PushEventHandler(m_layoutHelper.get());
    if (placeInRoom)
        KeepInRoomAsItOpens(this);
    SetDoubleBuffered(true);
    ApplyThemeToWindowFrame(this);
    SetMinSize(wxSize(int(std::lround(400 * factor)), int(std::lround(450 * factor))));

    m_tabFolders = TabPathContext{g_programFolder, g_dataFolder, portable};

    InitDialog();
    m_options.Load(*config);
    m_listener->SetDelayCompensator(m_options.Live.CatchBufferDelayCompensator);
    CreateShellServices();
    if (m_options.AlwaysOnTop)
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    CreateLayout();
    m_initialized = true;

    if (m_catchTab && !m_catchTab->IsDatabaseOpen()) {
        // A locked history: show its password pane.
        const int page = m_notebook->GetPageIndex(m_catchTab);
        if (page != wxNOT_FOUND)
            m_notebook->SetSelection(size_t(page));
        m_catchTab->ActivatePanel(true);
        ShowMainWindow();
    } else if (!start.hidden) {
        Show();
        if (m_currentTab)
            m_currentTab->SetFocusToTree();
    }

    // Until the user closes it: the wizard marks itself seen then.
    if (start.firstRun)
        HelpPart().OpenFirstRunWizard();
    if (IsUpgradeFrom(m_options.PreviousVersion)) {
        const bool firstRun = start.firstRun;
        CallAfter([this, firstRun] { HelpPart().AfterUpgrade(firstRun); });
    }
    Closer().BindFrameEvents();
    Bind(wxEVT_ACTIVATE, &MainFrame::OnActivate, this);
    return true;
}

void MainFrame::InitDialog()
{
    // Listening from here on; the platform keeps one change handler.
    if (!m_listener->Start())
        wxLogMessage("Clipboard changes cannot be followed");
}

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
    if (!m_currentTab)
        return;
    // The tab's own handlers only: an event that came up from the tab must
    // not travel back up to the frame.
    m_forwarding = true;
    m_currentTab->GetEventHandler()->ProcessEventLocally(event);
    m_forwarding = false;
}

void MainFrame::SendPasteKeystroke()
{
    if (!shell::SendPasteKeystroke(m_options.Live.PasteWithCtrlV))
        wxLogMessage("The paste keystroke could not be sent");
}

void MainFrame::SendText(const wxString& text)
{
    if (!shell::SendText(text.utf8_string(), m_options.Live.TypeInDelay, g_useShiftReturnForTypeIn))
        wxLogMessage("The text could not be typed");
}

void MainFrame::UnlockOtherTabs(const wxString& password)
{
    for (MyTabFrameBase* tab : m_tabs) {
        if (!tab->IsDatabaseOpen())
            tab->LoadDatabase(password);
    }
}

void MainFrame::CreateLayout()
{
    wxWindowUpdateLocker freeze(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    m_logNotice = new NoticeBar(this);
    // The program's own tooltip, as every notice's: in the notice's font,
    // which follows the interface scale.
    SetFluentToolTip(m_logNotice, _("Click to close this message."));
    m_logNotice->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        m_logNotice->Dismiss();
        Layout();
    });
    sizer->Add(m_logNotice, 0, wxEXPAND);
    m_tabNotice = new NoticeBar(this);
    m_tabNotice->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        const int page = m_tabNoticeOf ? m_notebook->GetPageIndex(m_tabNoticeOf) : wxNOT_FOUND;
        if (page != wxNOT_FOUND)
            m_notebook->SetSelection(size_t(page));
    });
    sizer->Add(m_tabNotice, 0, wxEXPAND);

    // The kit's themed notebook: the toolkit's tab art follows the desktop's
    // theme, not ours.
    m_notebook = new FluentNotebook(this, ID_NOTEBOOK);
    m_notebook->SetWindowStyleFlag(m_notebook->GetWindowStyleFlag() | wxAUI_NB_TAB_MOVE);
    m_notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &MainFrame::OnPageChanged, this);
    sizer->Add(m_notebook, 1, wxEXPAND);

    LoadTabs();
    ApplyInterfaceFont(false);
    if (auto page = StoredCurrentPage(*wxConfigBase::Get(), int(m_notebook->GetPageCount())))
        m_notebook->SetSelection(size_t(*page));
}

void MainFrame::LoadTabs()
{
    wxConfigBase* config = wxConfigBase::Get();
    bool wrote = WriteDefaultTabsIfNone(*config);
    const auto exists = [](const wxString& path) {
        return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
    };
    if (!GiveSnippetTabsTheirOwnFiles(*config, m_tabFolders, exists).empty())
        wrote = true;
    if (wrote)
        config->Flush();
    for (const TabGroup& tab : ReadTabGroups(*config)) {
        if (!tab.active)
            continue;
        if (!CanCreateTabPanel(tab.type)) {
            wxLogDebug("Tab %s of kind %ld kept without a page", tab.group, tab.type);
            continue;
        }
        LoadTab(tab.group, true);
    }
}

void MainFrame::LoadTab(const wxString& group, bool load)
{
    if (!load) {
        if (m_tabs.size() == 1) {
            ShowMessageBox(_("You can't delete or deactivate the only active tab. Add or activate another tab first."),
                           _("Error"), wxOK | wxICON_ERROR, this);
            return;
        }
        MyTabFrameBase* tab = ::FindTabByConfigPath(m_tabs, group);
        if (!tab)
            return;
        const int page = m_notebook->GetPageIndex(tab);
        if (page == m_notebook->GetSelection() && tab->GetToolBar())
            tab->GetToolBar()->Hide();
        std::erase(m_tabs, tab);
        if (m_catchTab == tab)
            SetCatchTab(nullptr);
        if (m_currentTab == tab)
            m_currentTab = nullptr;
        if (m_lastUpdatedSN == tab)
            m_lastUpdatedSN = nullptr;
        if (page != wxNOT_FOUND)
            m_notebook->DeletePage(size_t(page));
        return;
    }

    wxConfigBase* config = wxConfigBase::Get();
    const std::vector<TabGroup> groups = ReadTabGroups(*config);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const TabGroup& g) { return g.group == group; });
    const long kind = it != groups.end() ? it->type : config->ReadLong(group + "/type", kTabHistory);
    const wxString title = it != groups.end() ? it->name : config->Read(group + "/TabName", wxString());

    MyTabFrameBase* panel = CreateTabPanel(kind, m_notebook, group,
                                           wxWindowID(ID_FIRST_TAB + int(m_notebook->GetPageCount())), *m_tabLinks);
    wxASSERT_MSG(panel, "???");
    if (!panel)
        return;
    panel->SetTabTitle(title);
    InsertTab(panel, PageIndexForGroup(groups, group, CanCreateTabPanel), kind == kTabHistory);
    panel->StartWork();
}

void MainFrame::InsertTab(MyTabFrameBase* panel, size_t index, bool capturing)
{
    index = std::min(index, m_tabs.size());
    panel->SetHost(m_tabLinks.get());
    m_tabs.insert(m_tabs.begin() + std::ptrdiff_t(index), panel);
    m_notebook->InsertPage(index, panel, panel->GetTabTitle(), true);
    m_currentTab = panel;
    if (capturing)
        SetCatchTab(panel);
}

TabHost& MainFrame::TabSide()
{
    return *m_tabLinks;
}

void MainFrame::SetViewTitle(const wxString& view)
{
    SetTitle(wxString::Format("%s: %s", m_baseTitle, view));
}

void MainFrame::HidePreview()
{
    m_preview->Hide();
}

MyTabFrameBase* MainFrame::FindTabByConfigPath(const wxString& group) const
{
    return ::FindTabByConfigPath(m_tabs, group);
}

void MainFrame::MoveTabLeft(MyTabFrameBase* tab)
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    const int page = m_notebook->GetPageIndex(tab);
    if (it == m_tabs.end() || it == m_tabs.begin() || page <= 0)
        return;
    std::iter_swap(it, it - 1);
    const wxString caption = m_notebook->GetPageText(size_t(page));
    m_notebook->RemovePage(size_t(page));
    m_notebook->InsertPage(size_t(page - 1), tab, caption, true);
    m_currentTab = tab;
}

void MainFrame::OnPageChanged(wxCommandEvent& event)
{
    event.Skip();
    MyTabFrameBase* old = m_currentTab;
    if (old)
        old->ActivatePanel(false);
    const int page = m_notebook->GetSelection();
    m_currentTab = page == wxNOT_FOUND ? nullptr : dynamic_cast<MyTabFrameBase*>(m_notebook->GetPage(size_t(page)));
    if (m_currentTab)
        m_currentTab->ActivatePanel(true);
    if (old && old != m_currentTab && old->GetToolBar())
        old->GetToolBar()->Hide();
    UpdateTabNotice();
    Layout();
}

void MainFrame::SetTabNotice(MyTabFrameBase* tab, const wxString& text)
{
    if (text.empty() && tab != m_tabNoticeOf)
        return;
    m_tabNoticeOf = text.empty() ? nullptr : tab;
    m_tabNoticeText = text;
    UpdateTabNotice();
}

void MainFrame::UpdateTabNotice()
{
    if (!m_tabNotice || !m_notebook)
        return;
    // A tab that went takes its notice along.
    if (m_tabNoticeOf && m_notebook->GetPageIndex(m_tabNoticeOf) == wxNOT_FOUND) {
        m_tabNoticeOf = nullptr;
        m_tabNoticeText.clear();
    }
    if (!m_tabNoticeOf) {
        if (m_tabNotice->IsShown()) {
            m_tabNotice->Dismiss();
            Layout();
        }
        return;
    }
    // The strip stays whichever tab is current: changing tabs moves neither
    // it nor the tabs under the mouse. A click on it goes to its tab.
    const wxString tip = IsCurrentTab(m_tabNoticeOf) ? wxString() : _("Click to go to this tab.");
    if (m_tabNotice->GetToolTipText() != tip) {
        if (tip.empty())
            m_tabNotice->UnsetToolTip();
        else
            m_tabNotice->SetToolTip(tip);
    }
    const wxString text = m_tabNoticeOf->GetTabTitle() + ": " + m_tabNoticeText;
    if (m_tabNotice->IsShown() && m_tabNotice->GetMessage() == text)
        return;
    m_tabNotice->ShowMessage(text, wxICON_WARNING);
    Layout();
}

void MainFrame::ApplyInterfaceFont(bool full)
{
    // Menus and the boxes of check marks are drawn by the toolkit from the
    // style sheet, which carries the scale: renewed first, so that the
    // windows measured below (an open cleanup wizard's hidden pages too)
    // take the new scale's sizes, and every menu bar and every menu opened
    // later (the tray menu and the tab list too) takes it.
    std::optional<platform::gtk::StyleTransitionsHeld> held;
    if (full) {
        held.emplace();
        ApplyThemeToAllMenuBars();
    }
    const wxFont font = GetInterfaceFont();
    SetFont(font);
    if (m_notebook)
        m_notebook->SetFont(font);
    for (NoticeBar* notice : {m_logNotice, m_tabNotice}) {
        if (!notice)
            continue;
        notice->SetFont(font);
        if (full)
            notice->ApplyTheme();
    }
    for (MyTabFrameBase* tab : m_tabs)
        tab->ApplyInterfaceSettings(full);
    // The toolkit shows a menu picture at the size it was made.
    const double scale = GetInterfaceFontScale();
    if (m_menuPictureScale > 0 && scale != m_menuPictureScale)
        for (MyTabFrameBase* tab : m_tabs)
            tab->UpdateMenuIcons();
    m_menuPictureScale = scale;
    if (CleanupWizard* wizard = CleanupWizard::Current())
        wizard->ApplyScale();
    // The preview popup made its fonts at the scale it was created with.
    if (full && m_preview)
        m_preview->Refresh();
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

void MainFrame::SaveOptions()
{
    if (m_optionsSaved)
        return;
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    m_optionsSaved = true;
    if (m_layoutHelper)
        m_layoutHelper->Save();
    FrameStateToSave state;
    state.alwaysOnTop = HasFlag(wxSTAY_ON_TOP);
    state.currentTab = m_notebook ? std::max(m_notebook->GetSelection(), 0) : 0;
    m_options.Save(config, state);
}

void MainFrame::SaveAndDestroy()
{
    SaveSnippetStores();
    Closer().CloseDown(!ModalRunning());
}

void MainFrame::SaveSnippetStores()
{
    for (MyTabFrameBase* tab : m_tabs)
        if (SnippetTabActions* snippets = tab->Snippets())
            if (SNDataProvider* store = snippets->GetProvider())
                store->SaveDatabaseInBackground();
}

bool MainFrame::SnippetWritesPending() const
{
    for (MyTabFrameBase* tab : m_tabs)
        if (SnippetTabActions* snippets = tab->Snippets())
            if (SNDataProvider* store = snippets->GetProvider(); store && store->HasPendingWrites())
                return true;
    return false;
}
