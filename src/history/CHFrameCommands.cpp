// The history tab's commands: update-UI states, the context and Smart
// Capture menus, the clip editor and the clip preview.

#include "history/CHFrame.h"

#include "tools/EditClipDlg.h"
#include "tools/SetPasswordDlg.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "history/HistoryRowPreview.h"
#include "history/HistoryStars.h"
#include "history/ClipMenu.h"
#include "history/HistoryMenus.h"
#include "kit/PreviewTip.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"
#include "tabs/TabList.h"

#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

using namespace historycmd;

void CHFrame::BindCommands()
{
    Bind(wxEVT_UPDATE_UI, &CHFrame::OnUpdateCommand, this, Nothing, FilterDate);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, Nothing);
    m_stars->BindCommands();
    Bind(wxEVT_MENU, &CHFrame::OnAdvancedSearchClick, this, AdvancedSearch);
    Bind(wxEVT_MENU, &CHFrame::OnLockDatabaseClick, this, historycmd::LockDatabase);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenClipEditor(); }, Edit);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { 
        ShowSetPasswordDialog(this, this);
    }, SetPassword);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        e.Enable(IsDatabaseOpen() && GetDatabasePath() != ":memory:");
    }, SetPassword);
    Bind(wxEVT_MENU, &CHFrame::OnShortcutsClick, this, Shortcuts);
    Bind(wxEVT_TREE_ITEM_MENU, &CHFrame::OnItemMenu, this, ID_TREE);
    m_clipCommands->BindCommands();
    BindKeys();
    InstallListHost();
}

// The list reaches the window's preview through its tab's host.
void CHFrame::InstallListHost()
{
    ListHost host = MyTreeBase::GetListHost();
    host.hoverPreviewAllowed = [this](const wxWindow*) { return Host().HoverPreviewAllowed(); };
    host.startHoverPreviewTimer = [this] { Host().StartHoverPreviewTimer(); };
    host.hidePreview = [this] { Host().HidePreview(); };
    host.showPreview = [this](wxWindow*, const wxTreeItemId& item) { ShowTooltipForItem(item); };
    host.shortcutLabelsShown = [this] { return Host().ShortcutLabelsShown(); };
    m_tree->SetOwnListHost(host);
}

// ---- Update-UI ------------------------------------------------------------

std::vector<int32_t> CHFrame::SelectedClipIds() const
{
    std::vector<int32_t> ids;
    wxArrayTreeItemIds rows;
    m_tree->GetSelections(rows);
    std::vector<wxTreeItemId> ordered(rows.begin(), rows.end());
    // List order, newest end first as the rows are shown.
    std::vector<wxTreeItemId> inOrder;
    for (wxTreeItemId it = m_tree->GetNewestItem(); it.IsOk() && inOrder.size() < ordered.size();
         it = m_tree->GetOlderItem(it))
        if (m_tree->IsSelected(it))
            inOrder.push_back(it);
    if (!m_tree->NewestAtTop())
        std::reverse(inOrder.begin(), inOrder.end());
    for (const wxTreeItemId& it : inOrder)
        ids.push_back(m_tree->GetMyItemId(it));
    return ids;
}

historycmd::Context CHFrame::CommandContext() const
{
    auto* self = const_cast<CHFrame*>(this);
    Context c;
    const LiveOptions& live = Host().Live();
    c.rows = int(m_tree->GetCount()) - (m_tree->GetRootItem().IsOk() ? 1 : 0); // the hidden root counts
    // Asked at every idle time: the count, not a walk over 50,000 selected rows.
    c.selected = int(m_tree->GetSelectedCount());
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    c.hasFocusedRow = focused.IsOk();
    if (focused.IsOk()) {
        if (const auto* data = m_tree->GetMyItemData(focused)) {
            c.focusedUrl = data->url;
            c.focusedType = data->type;
        }
    }
    c.databaseOpen = self->IsDatabaseOpen();
    c.databaseEncrypted = self->IsDatabaseEncrypted();
    c.advancedSearch = live.AdvancedSearch;
    c.useShortcuts = live.UseShortcutsCH;
    c.writableSnippetTab = !WritableSnippetTabs(Host().AllTabs(), this).empty();
    return c;
}

void CHFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    if (id == AddStar) {
        m_stars->OnUpdateAddStar(event);
        return;
    }
    if (id == RemoveStar) {
        m_stars->OnUpdateRemoveStar(event);
        return;
    }
    if (id >= GiveLabelFirst && id <= GiveLabelLast)
        return; // set together with Add star
    const std::optional<UiState> state = UpdateUi(id, CommandContext());
    if (!state) {
        event.Skip();
        return;
    }
    event.Enable(state->enabled);
    if (state->checked)
        event.Check(*state->checked);
}

// ---- Stars and labels -----------------------------------------------------

int CHFrame::PopupAndChoose(wxMenu& menu, const wxPoint& at)
{
    // The menu bar's items get their states from the update-UI rules when
    // they open; a popup shown for a choice does not (the toolkit answers
    // its update-UI events itself while it runs), so the same rules are
    // applied here first.
    menu.UpdateUI(GetEventHandler());
    if (ChooseFromPopup)
        return ChooseFromPopup(menu, at);
    return GetPopupMenuSelectionFromUser(menu, at);
}

void CHFrame::ShowSmartCaptureMenu(int64_t clipId)
{
    if (!m_provider || !IsDatabaseOpen() || clipId <= 0)
        return;
    smartCaptureClipId = clipId;
    int chosen = wxID_NONE;
    if (ChooseFromPopup)
        chosen = ChooseFromPopup(*m_menus->StarMenu(), wxDefaultPosition);
    else
        chosen = PopupMenuAtFocusedWindow(this, *m_menus->StarMenu(), int(Host().Live().MenuShowPosition));
    if (chosen != wxID_NONE) {
        wxCommandEvent ev(wxEVT_MENU, chosen);
        ev.SetEventObject(this);
        GetEventHandler()->ProcessEvent(ev);
    }
    smartCaptureClipId = 0;
}

void CHFrame::OnItemMenu(wxTreeEvent& event)
{
    if (Host().TakeSuppressedContextMenu())
        return;
    const wxPoint at = ScreenToClient(m_tree->ClientToScreen(event.GetPoint()));
    const int chosen = m_menus->PopupContextMenu([&](wxMenu& menu) { return PopupAndChoose(menu, at); },
                                                 int(Host().Live().ToolbarSettings2));
    Host().UpdateShortcutLabelsState();
    if (chosen != wxID_NONE) {
        wxCommandEvent ev(wxEVT_MENU, chosen);
        ev.SetEventObject(this);
        // The main window's own ids go through the frame, the tab's here.
        if (chosen >= Nothing && chosen <= FilterDate)
            GetEventHandler()->ProcessEvent(ev);
        else if (wxWindow* top = wxGetTopLevelParent(this))
            top->GetEventHandler()->ProcessEvent(ev);
    }
}

// ---- Options of the tab ---------------------------------------------------

void CHFrame::OnAdvancedSearchClick(wxCommandEvent&)
{
    LiveOptions& live = Host().LiveForChange();
    live.AdvancedSearch = !live.AdvancedSearch;
    m_searchRow->ShowAdvanced(live.AdvancedSearch);
    // The advanced row's contents count from now on, or no longer.
    ApplySearch();
    // The row comes back as it was left at the next start.
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write("/Options/AdvancedSearch", live.AdvancedSearch);
        config->Flush();
    }
}

void CHFrame::OpenClipEditor()
{
    const wxTreeItemId row = m_tree->GetFocusedItem();
    if (!row.IsOk() || !IsDatabaseOpen())
        return;
    // The editor may outlive the tab; it then finds no store to write to.
    const wxWeakRef<CHFrame> self(this);
    ClipEditorLinks links;
    links.tab = this;
    links.provider = [self]() -> MyDataProvider* { return self ? self->m_provider.get() : nullptr; };
    links.rowTitleChanged = [self](int id, const wxString& title) {
        const wxTreeItemId item = self ? self->m_tree->FindItemById(id) : wxTreeItemId();
        if (item.IsOk())
            self->m_tree->SetItemText(item, title);
    };
    links.rowTypeChanged = [self](int id, int type) {
        const wxTreeItemId item = self ? self->m_tree->FindItemById(id) : wxTreeItemId();
        if (item.IsOk())
            self->m_tree->SetMyItemType(item, type);
    };
    // The host outlives the tab: the main window owns both and the editor.
    links.menuStyle = [host = &Host()] { return int(host->Live().ToolbarSettings2); };
    EditClipDlg::OpenFor(wxGetTopLevelParent(this), links, m_tree->GetMyItemId(row));
}

void CHFrame::OnLockDatabaseClick(wxCommandEvent&)
{
    LockDatabase();
}

void CHFrame::OnShortcutsClick(wxCommandEvent&)
{
    LiveOptions& live = Host().LiveForChange();
    live.UseShortcutsCH = !live.UseShortcutsCH;
    if (live.UseShortcutsCH)
        m_tree->ChangeNumberIcon();
    else
        m_tree->ResetNumberIcon();
    m_tree->Refresh();
}

// ---- Preview --------------------------------------------------------------

void CHFrame::ShowTooltipForCurrentItem()
{
    ShowTooltipForItem(m_tree->GetFocusedItem());
}

void CHFrame::ShowTooltipForItem(const wxTreeItemId& item)
{
    m_preview->ShowPreviewOfItem(item);
}

bool CHFrame::IsPreviewLoading() const
{
    return m_previewTimer.IsRunning() || m_preview->IsPreviewLoading();
}
