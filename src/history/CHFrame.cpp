#include "history/CHFrame.h"

#include "tools/PasswordFrame.h"

#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/files/PrivateFiles.h"
#include "core/history/LockWaiter.h"
#include "core/program/ConfigFile.h"
#include "core/program/ShellPaths.h"
#include "core/shell/TabPaths.h"
#include "core/tools/HistoryReKey.h"
#include "history/ApplicationChoices.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "history/HistoryPasting.h"
#include "history/HistoryRowPreview.h"
#include "history/HistoryStars.h"
#include "history/HistoryViews.h"
#include "kit/NoticeBar.h"
#include "kit/UiThemeSetup.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

wxIMPLEMENT_DYNAMIC_CLASS(CHFrame, MyTabFrameBase);

CHFrame::CHFrame()
{
    wxFAIL_MSG("???");
}

CHFrame::CHFrame(wxWindow* parent, const wxString& configGroup, wxWindowID id, const wxPoint& pos,
                 const wxSize& size, long style)
    : MyTabFrameBase(parent, configGroup, id, pos, size, style)
{
    ConfigPath = configGroup;
    Init();
    SetName("panel");
    CreateControls();
    // Menus, toolbar, commands and keys (CHFrameMenus.cpp, CHFrameCommands.cpp).
    m_menus = std::make_unique<HistoryMenuSet>(int(Host().Live().ToolbarSettings2));
    m_views = std::make_unique<HistoryViews>(*this, *m_menus, *m_searchEngine);
    m_stars = std::make_unique<HistoryStars>(
        *this, *m_tree, *m_menus, m_provider,
        [this](wxMenu& menu, const wxPoint& at) { return PopupAndChoose(menu, at); });
    CreateToolBar();
    BindCommands();
    // Search row, list activation and paste commands (CHFrameSearch.cpp,
    // HistoryPasting.cpp).
    BindSearch();
    m_pasting->BindCommands();
}

CHFrame::~CHFrame()
{
    // Its word that the file is free would reach a tab that is going.
    ++m_lockWaiterSerial;
    m_lockWaiter.reset();
    // No decoded picture reaches a tab that is going.
    m_preview.reset();
    m_pasting.reset();
    // The menus and the toolbar this tab built.
    m_stars.reset();
    m_views.reset();
    m_menus.reset();
    DestroyToolBar();
    m_dailyTimer.Stop();
    m_searchEngine->StopSearch();
    for (auto& [clipId, window] : m_editWindows)
        window->Destroy();
    m_editWindows.clear();
    delete m_vacuumTimer;
    m_vacuumTimer = nullptr;

    FinishCapture();
    // A limit of 0 keeps only the starred clips from one run to the next.
    if (m_options.storedItemsLimit == 0 && m_provider && m_provider->IsOpen())
        m_provider->EmptyLog();
    if (g_currentFormatFilter == m_userFilter.get() || g_currentFormatFilter == m_plainFilter.get())
        g_currentFormatFilter = nullptr;
    m_soundPath.clear();
    m_duplicates.reset();
    m_provider.reset();
}

void CHFrame::Init()
{
    ftype = MFB_CH;
    m_pasting = std::make_unique<HistoryPasting>(*this, m_tree, m_searchEngine, m_provider, m_plainFilter);
    m_clipCommands = std::make_unique<HistoryClipCommands>(*this, m_tree, m_searchEngine, m_provider, m_duplicates);
    viewName = wxStripMenuCodes(_("&All clips"));
    m_previewTimer.SetOwner(this, ID_TIMER_PREVIEW);
    m_dailyTimer.SetOwner(this, NewControlId());
    Bind(wxEVT_TIMER, &CHFrame::OnTimerDaily, this, m_dailyTimer.GetId());
    Bind(wxEVT_TIMER, &CHFrame::OnTimerVacuum, this, ID_TIMER_VACUUM);
    m_lockNoticeTimer.SetOwner(this, NewControlId());
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowLockNotice(); }, m_lockNoticeTimer.GetId());
}

void CHFrame::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    m_notice = new NoticeBar(this);
    sizer->Add(m_notice, 0, wxEXPAND);

    m_tree = new CHTreeCtrl(this, ID_TREE, wxDefaultPosition, wxDefaultSize,
                            wxTR_NO_LINES | wxTR_MULTIPLE | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                                wxWANTS_CHARS);
    sizer->Add(m_tree, 1, wxEXPAND);
    m_preview = std::make_unique<HistoryRowPreview>(*this, *m_tree, m_provider);

    m_searchRow = new HistorySearchRow(this, SearchRowLinks());
    m_searchEngine = &m_searchRow->Search();
    sizer->Add(m_searchRow, 0, wxEXPAND);
    SearchBox = m_searchRow->Editor();

    // Stands in the list's place while the history is not open.
    m_lockPane = new PasswordFrame(this, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxTAB_TRAVERSAL);
    m_lockPane->Hide();
    sizer->Add(m_lockPane, 1, wxEXPAND);
}

void CHFrame::ReportWriteFailure(const wxString& error)
{
    if (!m_writeFailureNotice.empty())
        return;
    m_writeFailureNotice = wxString::Format(
        _("New clips cannot be saved to the history (%s). The clips already stored are kept."), error);
    m_writeFailureNotice.Replace("\n", " ");
    m_notice->ShowMessage(m_writeFailureNotice, wxICON_WARNING);
    Layout();
}

PasswordFrame* CHFrame::GetLockPane() const
{
    return m_lockPane;
}

void CHFrame::StartWork()
{
    LoadOptions();
    LoadSound();
    LoadFormatFilters();
    if (wxConfigBase* config = wxConfigBase::Get()) {
        m_savedUnmonitored = config->Read(ConfigPath + "/UnmonitoredClipboard", wxString()).utf8_string();
        Capture().SetUnmonitored(m_savedUnmonitored);
        if (Capture().Unmonitored() != m_savedUnmonitored) {
            // Not taken: it must not stay on disk either, nor in the backup
            // made from the file at this start.
            m_savedUnmonitored.clear();
            config->DeleteEntry(ConfigPath + "/UnmonitoredClipboard");
            if (config->Flush())
                CopyBakFile(ConfigFilePath(), true);
        }
    }
    RemoveReKeyLeftovers(GetDatabasePath());
    LoadDatabase(wxString());
    TellClipsLostAtLastEnd();
}

void CHFrame::LoadOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    m_options.Load(*config, ConfigPath);
    if (m_options.inMemory) {
        SetDatabasePath(":memory:");
    } else {
        const wxString path = Host().DatabasePathOf(ConfigPath, MFB_CH);
        SetDatabasePath(path);
        const wxString folder = wxFileName(path).GetPath();
        if (!folder.empty() && !wxFileName::DirExists(folder))
            EnsurePrivateFolder(folder);
    }
    m_searchEngine->InitRowLimit(uint64_t(std::max<int64_t>(0, m_options.rowLimit)));
    if (m_tree)
        m_tree->SetNewestAtTop(m_options.newestAtTop);
}

void CHFrame::LoadSound()
{
    m_soundPath.clear();
    if (!m_options.playSound)
        return;
    const wxString path = g_programFolder + "sounds" + wxFILE_SEP_PATH + m_options.soundFile;
    if (wxFileName::FileExists(path))
        m_soundPath = path;
}

void CHFrame::LoadFormatFilters()
{
    if (!m_userFilter)
        m_userFilter = std::make_unique<MyUserFormatFilter>();
    if (!m_plainFilter)
        m_plainFilter = std::make_unique<MyPlaintTextFormatFilter>();
    CaptureFilterOptions options;
    if (wxConfigBase* config = wxConfigBase::Get())
        options.Load(*config);
    ConfigureCaptureFilters(options, *m_userFilter, *m_plainFilter);
    Capture().SetFilter(m_userFilter.get());
}

void CHFrame::ShowOpenOrLocked(bool open)
{
    wxSizer* sizer = GetSizer();
    // A file no password opens asks for none: the notice says why the
    // list stays empty.
    const bool damaged = !open && m_provider && m_provider->IsDamaged();
    m_tree->Show(open || damaged);
    sizer->Show(m_searchRow, open);
    if (open)
        m_searchRow->ShowAdvanced(Host().Live().AdvancedSearch);
    m_lockPane->Show(!open && !damaged);
    if (damaged) {
        m_damagedNotice = wxString::Format(_("The history file \"%s\" is damaged: it is not a database, and no "
                                             "password opens it. Restore it from a copy, or choose another file "
                                             "under Options > Database."),
                                           GetDatabasePath());
        wxLogMessage("%s", m_damagedNotice);
        m_notice->ShowMessage(m_damagedNotice, wxICON_ERROR);
    } else if (!m_damagedNotice.empty()) {
        m_damagedNotice.clear();
        m_notice->Dismiss();
    }
    // A tab behind another one leaves the keyboard alone: the notebook
    // would bring forward the page of the control that takes it.
    if (open || damaged) {
        if (IsShown())
            m_tree->SetFocus();
    } else {
        // Nothing of the clips stays in view beside the lock.
        m_preview->CancelPreviewPicture();
        Host().HidePreview();
        if (IsShown())
            m_lockPane->SetFocus();
    }
    Layout();
}

void CHFrame::EndPastes()
{
    m_pasting->LeaveHost();
}

void CHFrame::LoadDatabase(const wxString& password)
{
    m_dailyTimer.Stop();
    delete m_vacuumTimer;
    m_vacuumTimer = nullptr;
    m_searchEngine->StopSearch();
    // A preview read in progress belongs to the store that goes.
    m_preview->CancelPreviewPicture();
    // So does a wait for its file, and what was to be tried again then.
    StopLockWait();
    m_retryLoad = m_retryList = m_changesNotShown = false;
    m_retryPassword.clear();
    m_searchEngine->TakeHeldByLock();

    bulkDeleteRunning = true;
    m_tree->DeleteAllItems();
    bulkDeleteRunning = false;

    JoinCapture().CloseStore(*this);
    m_duplicates.reset();
    m_provider = std::make_unique<MyDataProvider>();
    m_provider->SetLockObserver([this] { OnHistoryLockMet(); });
    // Changes the search kept back are made once it has let go of the file
    // (said on the search's thread).
    m_provider->SetHeldChangesObserver([this] {
        CallAfter([this] {
            if (m_provider)
                m_provider->RunHeldChanges();
        });
    });
    m_provider->SetHeldChangeFailedObserver([this] { ReloadList(nullptr); });
    m_provider->SetChangesWaitObserver([this] { OnChangesWaitForFile(); });
    m_searchRow->Applications().Clear();
    m_provider->Open(GetDatabasePath(), password);

    const bool open = IsDatabaseOpen();
    if (!open && m_provider->OpenMetLock()) {
        WaitToLoad(password);
        return;
    }
    ShowOpenOrLocked(open);
    if (!open) {
        HoldCapturesWhileLocked();
        return;
    }

    if (Host().IsCurrentTab(this)) {
        if (!password.empty())
            Host().UnlockOtherTabs(password);
        m_tree->SetFocus();
    }

    ApplyStorageLimits();
    m_dailyTimer.Start(kDailyMs, wxTIMER_CONTINUOUS);
    m_searchRow->Applications().Reload();
    m_stars->FillLabelMenus(); // label items of the menus (HistoryStars.cpp)

    // The view "All clips" with the boxes as they are (CHFrameSearch.cpp).
    m_views->SetViewStarred(HistorySearch::kViewAllId, false);
    const wxTreeItemId newest = m_tree->GetNewestItem();
    if (newest.IsOk()) {
        quickPasteId = m_tree->GetMyItemId(newest);
        quickPasteStep = 1;
    }

    m_duplicates = std::make_unique<DuplicateList>(size_t(m_options.duplicateChecks), m_provider.get());
    // A step that gave up on another program's lock: the whole load is
    // done again once the file is free. Clips wait for it meanwhile.
    if (m_provider->IsLockMet()) {
        m_retryLoad = true;
        m_retryPassword = password;
        OpenHeldClipStore();
        return;
    }
    AttachCaptureStore();

    initialCapture = true;
    CatchClipboardData();
    initialCapture = false;
}

void CHFrame::ActivatePanel(bool on)
{
    if (!on) {
        m_preview->CancelPreviewPicture();
        Host().HidePreview();
        return;
    }
    m_menus->InstallOn(this);
    if (ToolBar)
        ToolBar->Show();
    if (SearchBox)
        SearchBox->SelectAll();
    SetFocusToTree();
    Host().SetViewTitle(viewName.empty() ? GetTabTitle() : viewName);
}

void CHFrame::SetFocusToTree()
{
    // A damaged file shows the (empty) list, not the lock panel.
    if (IsDatabaseOpen() || !m_lockPane->IsShown())
        m_tree->SetFocus();
    else
        m_lockPane->SetFocus();
}

void CHFrame::ApplyInterfaceSettings(bool fontOnly)
{
    const UiTheme& theme = GetUiTheme();
    const wxFont font = GetInterfaceFont();
    ApplyListStyle(*m_tree, fontOnly);
    m_searchRow->ApplyStyle(fontOnly);
    m_lockPane->ApplyTheme();
    m_notice->SetFont(font);
    if (!fontOnly) {
        m_notice->ApplyTheme();
        SetBackgroundColour(ToWx(theme.WindowBackground));
    }
    Layout();
    Refresh();
}

MyDataProviderBase* CHFrame::GetDataProvider()
{
    return m_provider.get();
}

MyTreeBase* CHFrame::GetTree()
{
    return m_tree;
}

void CHFrame::ScrollCurrentRowIntoView()
{
    // A list without a focused row shows with the newest clip selected, so
    // that Enter pastes it.
    const wxTreeItemId item = m_tree->GetFocusedItem();
    if (!item.IsOk())
        m_tree->SelectNewestItem();
    else
        m_tree->EnsureVisible(item);
}

void CHFrame::QuickPaste(bool next, bool plain)
{
    m_pasting->QuickPaste(next, plain);
}

void CHFrame::PasteClipboardAsPlainText()
{
    m_pasting->PasteClipboardAsPlainText();
}

bool CHFrame::IsPasting() const
{
    return m_pasting->IsPasting();
}

bool CHFrame::PasteClipFromMenu(int clipId)
{
    return m_clipCommands->PasteClipFromMenu(clipId);
}

bool CHFrame::PasteClipContentFromMenu(const MCContentDataBasePtr& clip)
{
    return m_clipCommands->PasteClipContentFromMenu(clip);
}

void CHFrame::UpdateLessMenuItem(bool apply)
{
    m_views->UpdateLessMenuItem(apply);
}

void CHFrame::UpdateMoreMenuItem(bool apply)
{
    m_views->UpdateMoreMenuItem(apply);
}
