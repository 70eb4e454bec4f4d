// The snippet tab: construction, settings, loading, activation, appearance
// and the preview of the selected item. Its search is a part of its own
// (SnippetSearch).

#include "snippets/SNFrame.h"

#include "core/clips/ClipData.h"
#include "core/history/HistorySinks.h"
#include "core/options/LiveOptions.h"
#include "core/history/SearchPatterns.h"
#include "core/files/PrivateFiles.h"
#include "kit/ClipBitmap.h"
#include "kit/PreviewTip.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"
#include "kit/FluentSearchBox.h"
#include "kit/FluentToolTip.h"
#include "kit/GuiHelpers.h"
#include "kit/NoticeBar.h"
#include "kit/UiThemeSetup.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SnippetItemCommands.h"
#include "snippets/SnippetSearch.h"
#include "snippets/SnippetPasting.h"
#include "tools/PasswordFrame.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

wxIMPLEMENT_DYNAMIC_CLASS(SNFrame, MyTabFrameBase);

namespace {

constexpr int kIconFilterDismiss24 = 4;
// A notice of the store that came too late to be seen, for the next start.
constexpr const char* kPendingNotice = "/StoreNotice";

// The colour is part of the bitmap, so a change of theme needs a new icon, as in
// ApplyInterfaceSettings.
wxBitmapBundle ClearIcon(const ThemeColour& colour)
{
    return FluentIcons::Get(kIconFilterDismiss24, ToWx(colour), wxSize(24, 24));
}

} // namespace

SNFrame::SNFrame()
{
    wxFAIL_MSG("???");
}

SNFrame::SNFrame(wxWindow* parent, const wxString& configGroup, wxWindowID id, const wxPoint& pos,
                 const wxSize& size, long style)
    : MyTabFrameBase(parent, configGroup, id, pos, size, style)
{
    ConfigPath = configGroup;
    ftype = MFB_SN;
    m_backupTimer.SetOwner(this, sncmd::TimerBackup);
    m_tooltipTimer.SetOwner(this, sncmd::TimerTooltip);
    SetName("panel");
    // The callback reads m_searchPart when it runs, not now. That part is made further down, so
    // the callback must not be used during construction.
    m_pasting = std::make_unique<SnippetPasting>(*this, [this] {
        m_searchPart->ResetFilter();
    });
    CreateControls();
    // These parts take references to the controls, so CreateControls has to come first. The
    // provider is still null here; LoadDatabase makes it and replaces it at each load.
    m_itemCommands = std::make_unique<SnippetItemCommands>(*this, *m_tree, m_provider);
    m_searchPart = std::make_unique<SnippetSearch>(*this, *m_tree, *m_search, *m_clearButton, m_provider, m_busy);
    // Last, since it also calls on all three parts.
    BindEvents();
}

SNFrame::~SNFrame()
{
    wxLogTrace("snippets", " ~SNFrame -  %s", ConfigPath);
    // Each editor's own unregistering then finds nothing.
    auto editors = std::move(m_editors);
    // A moved-from container need not be empty, and the editors must find nothing in it when they
    // unregister.
    m_editors.clear();
    for (auto& [id, window] : editors)
        window->Destroy();
    m_searchPart->StopTyping();
    m_backupTimer.Stop();
    m_tooltipTimer.Stop();
    DestroyMenus();
    // The tree's pointer does not own the provider, so it is taken away before the provider goes.
    if (m_tree)
        m_tree->SetDataProvider(nullptr);
    // What is unsaved goes to the store's writer; closing the store waits
    // for its writes, which sync the disk there.
    m_closing = true;
    // Set by a rescue and emptied once a save works again, so only changes still resting in a
    // rescue file are announced at the next start.
    if (!m_quitNotice.empty())
        KeepNoticeForNextStart(m_quitNotice);
    if (m_provider)
        m_provider->SaveDatabaseInBackground();
    // Ended here and not with the other members, so that problems it reports while closing still
    // find a whole tab.
    m_provider.reset();
}

// Stacks notice, tree, search row and lock pane in one column; ShowOpenOrLocked later decides
// which of them are seen.
void SNFrame::CreateControls()
{
    const UiTheme& theme = GetUiTheme();
    CreateMenus();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    m_notice = new NoticeBar(this);
    SetFluentToolTip(m_notice, _("Click to hide this notice"));
    m_notice->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        // The two flags say what the visible notice is about, so they are cleared along with it.
        m_notice->Dismiss();
        m_noticeIsOpenError = false;
        m_noticeIsSaveError = false;
    });
    sizer->Add(m_notice, 0, wxEXPAND);

    m_tree = new SNTreeCtrl(this, sncmd::Tree, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                                wxTR_FULL_ROW_HIGHLIGHT | wxWANTS_CHARS);
    m_tree->SetFilterActive([this] { return IsFilterActive(); });
    sizer->Add(m_tree, 1, wxEXPAND);

    m_searchRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_searchRow, 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(6));
    m_search = new FluentSearchBox(this, sncmd::Search, _("Type to search..."), true,
                                   wxTE_PROCESS_ENTER | wxTE_NOHIDESEL);
    SetFluentToolTip(m_search, _("Type to search...") + "\n" +
                                   _("Use % as a wildcard, e.g. http://%.edu finds all .edu links."));
    m_searchRow->Add(m_search, 1, wxEXPAND | wxRIGHT, FromDIP(6));
    SearchBox = m_search->GetEditor();
    m_clearButton = new FluentIconButton(this, sncmd::ResetFilter, ClearIcon(theme.SecondaryText),
                                         _("Reset filter and show all clips") + " (F9)");
    m_clearButton->Disable();
    m_searchRow->Add(m_clearButton, 0, wxEXPAND);

    // Reaches only the controls that exist by now. The lock pane is made below, so its keys do not
    // pass through OnKeyDown.
    BindRecursively(this, wxID_ANY, wxEVT_KEY_DOWN, &SNFrame::OnKeyDown, this);
    m_tree->Bind(wxEVT_CHAR, &SNFrame::OnTreeChar, this);

    m_lockPane = new PasswordFrame(this, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxTAB_TRAVERSAL);
    m_lockPane->Hide();
    sizer->Add(m_lockPane, 1, wxEXPAND);
}

void SNFrame::BindEvents()
{
    Bind(wxEVT_TREE_SEL_CHANGED, &SNFrame::OnSelChanged, this, sncmd::Tree);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &SNFrame::OnItemActivated, this, sncmd::Tree);
    Bind(wxEVT_TREE_ITEM_MENU, &SNFrame::OnItemMenu, this, sncmd::Tree);
    m_searchPart->BindEvents();
    Bind(wxEVT_TIMER, &SNFrame::OnTimerBackup, this, sncmd::TimerBackup);
    Bind(wxEVT_TIMER, &SNFrame::OnTimerTooltip, this, sncmd::TimerTooltip);
    // One handler serves the whole id range from Tree to Sort; a command numbered outside it would
    // get no state updates.
    Bind(wxEVT_UPDATE_UI, &SNFrame::OnUpdateCommand, this, sncmd::Tree, sncmd::Sort);
    Bind(wxEVT_MENU, &SNFrame::OnAddClick, this, sncmd::Add);
    m_pasting->BindCommands();
    Bind(wxEVT_MENU, &SNFrame::OnEditClick, this, sncmd::Edit);
    m_itemCommands->BindCommands();
    Bind(wxEVT_MENU, &SNFrame::OnLockDatabaseClick, this, sncmd::LockDatabase);
    Bind(wxEVT_MENU, &SNFrame::OnBackupClick, this, sncmd::Backup);
    Bind(wxEVT_MENU, &SNFrame::OnRestoreClick, this, sncmd::Restore);
    Bind(wxEVT_MENU, &SNFrame::OnCollapseTreeClick, this, sncmd::CollapseAfterPaste);
    Bind(wxEVT_MENU, &SNFrame::OnShortcutsClick, this, sncmd::Shortcuts);
    InstallListHost();
}

// The tree reaches the window's preview through this tab's host.
void SNFrame::InstallListHost()
{
    // Starts from the common host, replaces the callbacks this tab answers itself and gives the
    // result to its own tree alone. The callbacks ask Host() each time they run, so no host is
    // stored in them.
    ListHost host = MyTreeBase::GetListHost();
    host.hoverPreviewAllowed = [this](const wxWindow*) { return Host().HoverPreviewAllowed(); };
    host.startHoverPreviewTimer = [this] { Host().StartHoverPreviewTimer(); };
    host.hidePreview = [this] { Host().HidePreview(); };
    host.showPreview = [this](wxWindow*, const wxTreeItemId& item) { ShowTooltipForItem(item); };
    host.countCopyOrPaste = [this](bool copy) { Host().CountCopyOrPaste(copy); };
    host.updateShortcutLabelsState = [this] { Host().UpdateShortcutLabelsState(); };
    host.shortcutLabelsShown = [this] { return Host().ShortcutLabelsShown(); };
    m_tree->SetOwnListHost(host);
}

wxTextCtrl* SNFrame::GetSearchEditor() const
{
    return m_search->GetEditor();
}

// ---- Settings and loading ---------------------------------------------------

void SNFrame::LoadSettings()
{
    const wxString path = Host().DatabasePathOf(ConfigPath, MFB_SN);
    SetDatabasePath(path);
    const wxString folder = wxFileName(path).GetPath();
    // A path without a folder part leaves nothing to create.
    if (!folder.empty() && !wxFileName::DirExists(folder))
        EnsurePrivateFolder(folder);
    bool notify = false;
    bool readOnly = false;
    if (const wxConfigBase* config = wxConfigBase::Get(false)) {
        // The tab's own entry wins, then the general one under /Options, then false. A tab without
        // a ReadOnly entry is thus read-only when /Options/ReadOnly is true.
        notify = config->ReadBool(ConfigPath + "/UpdateNotify", config->ReadBool("/Options/UpdateNotify", false));
        readOnly = config->ReadBool(ConfigPath + "/ReadOnly", config->ReadBool("/Options/ReadOnly", false));
    }
    m_notifyOnUpdate = notify;
    SetReadOnly(readOnly);
}

void SNFrame::StartWork()
{
    // First, because LoadDatabase takes the path and the read-only state from it.
    LoadSettings();
    LoadDatabase(wxString());
    wxConfigBase* config = wxConfigBase::Get(false);
    const wxString pending = config ? config->Read(ConfigPath + kPendingNotice, wxString()) : wxString();
    if (!pending.empty()) {
        // Removed before it is shown, so the notice appears at one start only.
        config->DeleteEntry(ConfigPath + kPendingNotice);
        ReportStoreProblem(pending);
    }
}

// Tells three states apart: open shows the tree and the search row, refused shows an empty tree
// with no search, and locked shows only the password pane.
void SNFrame::ShowOpenOrLocked(bool open)
{
    // A file that was refused for what it holds asks for no password: the
    // notice tells why the tab stays empty.
    const bool refused = !open && m_provider && !m_provider->GetOpenError().empty();
    m_tree->Show(open || refused);
    GetSizer()->Show(m_searchRow, open, true);
    m_lockPane->Show(!open && !refused);
    // A tab behind another one leaves the keyboard alone: the notebook
    // would bring forward the page of the control that takes it.
    if (IsShown()) {
        if (open || refused)
            m_tree->SetFocus();
        else
            m_lockPane->SetFocus();
    }
    if (!open) {
        // Nothing of the snippets stays in view beside the lock.
        m_tooltipTimer.Stop();
        m_tooltipItem = wxTreeItemId();
        Host().HidePreview();
    }
    Layout();
}

void SNFrame::ReportStoreProblem(const wxString& text)
{
    wxLogMessage("%s", text);
    if (m_closing) {
        // The last save at quit went wrong: nobody sees this tab any more,
        // so the next start tells it.
        KeepNoticeForNextStart(text);
        return;
    }
    // Clears both flags, so a caller whose notice is of a special kind sets its flag after this
    // call, as ReportSaveFailure does.
    m_noticeIsOpenError = false;
    m_noticeIsSaveError = false;
    m_notice->ShowMessage(text, wxICON_WARNING);
    Layout();
}

// Holds a single text: a later one replaces an earlier one that has not been shown yet.
void SNFrame::KeepNoticeForNextStart(const wxString& text)
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(ConfigPath + kPendingNotice, text);
}

void SNFrame::ReportSaveFailure(const wxString& text)
{
    if (m_closing) {
        // The store's close puts the changes into a file of their own and
        // says where; this text would promise what no longer holds.
        wxLogMessage("%s", text);
        return;
    }
    ReportStoreProblem(text);
    m_noticeIsSaveError = true;
}

void SNFrame::SaveWorksAgain()
{
    // The file holds the changes again, so the next start need not point to a rescue file. The
    // visible notice goes only if it was about saving.
    m_quitNotice.clear();
    if (m_noticeIsSaveError)
        DismissStoreNotice();
}

bool SNFrame::RescueUnsavedChanges(std::function<void(bool safe, const wxString& text)> done)
{
    // In this case done is never called; the caller has only the false result to go by.
    if (!m_provider)
        return false;
    return m_provider->RescueUnsavedChanges(
        {RescueFolder()}, wxDateTime::Now(), [this, done = std::move(done)](const wxString& path, const wxString& error) {
            const wxString text = m_provider->RescueReport(path, error, false);
            ReportStoreProblem(text);
            // Still about the failed save: gone once a save reaches the file.
            m_noticeIsSaveError = true;
            // The next start shows where they are, to restore from.
            m_quitNotice = path.empty() ? wxString() : text;
            // Success is judged by the path alone: an empty one means that nothing was rescued.
            done(!path.empty(), text);
        });
}

void SNFrame::DismissStoreNotice()
{
    if (!m_notice->IsShown())
        return;
    m_notice->Dismiss();
    m_noticeIsOpenError = false;
    m_noticeIsSaveError = false;
    Layout();
}

void SNFrame::LoadDatabase(const wxString& password)
{
    // A search still waiting for the typing to end must not run on a tree that is being replaced.
    m_searchPart->StopTyping();
    // Deleting rows can send selection events, and OnSelChanged ignores them while this is set.
    // Filling the tree below is guarded in the same way.
    m_busy = true;
    m_tree->SetDataProvider(nullptr);
    m_tree->DeleteAllItems();
    m_busy = false;

    // Editors opened before this point hold the old number, by which Save can tell that their
    // store was replaced.
    ++m_storeGeneration;
    if (m_noticeIsOpenError) {
        m_notice->Dismiss();
        m_noticeIsOpenError = false;
    }
    // The assignment destroys the old provider, which is why the tree was detached above. The old
    // one is gone before Open runs, even when both use the same path.
    m_provider = std::make_unique<SNDataProvider>(this, IsReadOnly());
    m_provider->Open(GetDatabasePath(), password);
    m_tree->SetDataProvider(m_provider.get());

    const bool open = IsDatabaseOpen();
    // A store that is closed without an error is merely locked; only an error text makes the
    // notice one about opening, to be dismissed by the next load.
    m_noticeIsOpenError = !open && !m_provider->GetOpenError().empty();
    ShowOpenOrLocked(open);
    if (!open)
        return;
    m_busy = true;
    m_provider->FillTree(*m_tree, 0, nullptr, {});
    m_busy = false;
    // Only the current tab passes the password on. A tab loaded behind it neither repeats that nor
    // takes the keyboard.
    if (Host().IsCurrentTab(this)) {
        if (!password.empty())
            Host().UnlockOtherTabs(password);
        m_tree->SetFocus();
    }
    // A timer that is already running is left alone, so repeated loads do not keep putting off the
    // backup check.
    if (!m_backupTimer.IsRunning())
        m_backupTimer.StartOnce(kFirstBackupCheckMs);
}

void SNFrame::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

MyDataProviderBase* SNFrame::GetDataProvider()
{
    return m_provider.get();
}

MyTreeBase* SNFrame::GetTree()
{
    return m_tree;
}

// ---- Activation and appearance ---------------------------------------------

void SNFrame::ActivatePanel(bool on)
{
    if (!on) {
        Host().HidePreview();
        return;
    }
    InstallMenuBar();
    if (ToolBar)
        ToolBar->Show();
    // With the old search selected, the next typing replaces it.
    if (SearchBox)
        SearchBox->SelectAll();
    SetFocusToTree();
    const LiveOptions& live = Host().Live();
    // Put off until the pending events are done, since ShowTooltipForItem gives up while the tree
    // is not yet on the screen.
    if (live.AutomaticallyShowTooltipWhenOpen && live.ShowTooltipInMainWindow)
        CallAfter([this] { ShowTooltipForCurrentItem(); });
    Host().SetViewTitle(GetTabTitle());
}

void SNFrame::SetFocusToTree()
{
    if (IsDatabaseOpen())
        m_tree->SetFocus();
    else
        m_lockPane->SetFocus();
}

// With fontOnly the colours and the coloured icon stay as they are; the lock pane is themed in
// both cases.
void SNFrame::ApplyInterfaceSettings(bool fontOnly)
{
    const UiTheme& theme = GetUiTheme();
    const wxFont font = GetInterfaceFont();
    const wxColour background = ToWx(theme.ControlBackground);
    const wxColour foreground = ToWx(theme.Text);
    ApplyListStyle(*m_tree, fontOnly);
    m_search->ApplyStyle(font, background, foreground);
    m_clearButton->SetFont(font);
    if (!fontOnly) {
        m_clearButton->SetButtonBackground(background);
        m_clearButton->SetBitmap(ClearIcon(theme.Text));
        SetBackgroundColour(ToWx(theme.WindowBackground));
    }
    m_lockPane->ApplyTheme();
    m_notice->SetFont(font);
    if (!fontOnly)
        m_notice->ApplyTheme();
    Layout();
    Refresh();
}

// ---- Search -------------------------------------------------------------------

void SNFrame::ApplySearch()
{
    m_searchPart->ApplySearch();
}

void SNFrame::ClearFilter()
{
    m_searchPart->ClearFilter();
}

// ---- Preview --------------------------------------------------------------------

void SNFrame::OnSelChanged(wxTreeEvent& event)
{
    // Lets other handlers see the event even when this one ignores it.
    event.Skip();
    if (m_busy || m_tree->IsFilling())
        return;
    if (Host().Live().ShowTooltipInMainWindow) {
        m_tooltipItem = event.GetItem();
        // Starting a running timer begins its delay anew, so moving quickly through the rows
        // previews only the one where the selection rests.
        m_tooltipTimer.StartOnce(kPreviewDelayMs);
    } else {
        Host().HidePreview();
    }
}

void SNFrame::OnTimerTooltip(wxTimerEvent&)
{
    // The item may have gone with a refill since the timer started.
    if (m_tooltipItem.IsOk() && m_tree->GetSelection() == m_tooltipItem)
        ShowTooltipForItem(m_tooltipItem);
}

void SNFrame::ShowTooltipForCurrentItem()
{
    ShowTooltipForItem(m_tree->GetFocusedItem());
}

void SNFrame::ShowTooltipForItem(const wxTreeItemId& item)
{
    // Leaves things as they are, whereas an item that cannot be shown, below, hides the preview.
    if (!Host().IsMainWindowActive() || !m_tree->IsShownOnScreen())
        return;
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !m_provider || !m_provider->IsOpen()) {
        Host().HidePreview();
        return;
    }
    ClipPreviewData data;
    if (d->type == SNT_FOLDER) {
        data.appName = _("Folder");
        data.description = m_tree->GetItemText(item);
    } else {
        data.appName = m_tree->GetItemText(item);
        if (d->type == SNT_CLIP) {
            // Only a clip is loaded whole, because its picture is needed; for the other kinds a
            // single field is enough.
            const SNDataPtr snippet = m_provider->GetSnippetData(d->id);
            if (auto* clip = dynamic_cast<SNDataClip*>(snippet.get())) {
                data.description = clip->description;
                // The bitmap is made just to learn whether there is one; the preview data gets the
                // clip itself.
                if (GetBitmapFromClip(clip->clip).IsOk()) {
                    data.image = clip->clip;
                    data.hasImage = true;
                    data.textWithImage = true;
                }
            } else {
                // If the snippet does not come back as a clip, its stored description is still
                // shown.
                data.description = m_provider->GetSnippetFieldText(d->id, "description");
            }
        } else {
            // An RTF snippet is previewed by its description, and the remaining kinds by their
            // data.
            data.description = m_provider->GetSnippetFieldText(d->id, d->type == SNT_RTF ? "description" : "data");
        }
    }
    Host().ShowPreview(data, PreviewPlacement());
}
