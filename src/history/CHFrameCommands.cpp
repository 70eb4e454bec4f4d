// The history tab's commands: update-UI states, stars and labels, the label
// manager, the context and star menus and the clip preview.

#include "history/CHFrame.h"

#include "tools/EditClipDlg.h"
#include "tools/SetPasswordDlg.h"

#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "history/HistoryRowPreview.h"
#include "history/ClipMenu.h"
#include "history/HistoryMenus.h"
#include "history/ManageTagDlg.h"
#include "history/PreviewTip.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"

#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <algorithm>

using namespace historycmd;

void CHFrame::BindCommands()
{
    Bind(wxEVT_UPDATE_UI, &CHFrame::OnUpdateCommand, this, Nothing, FilterDate);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, Nothing);
    Bind(wxEVT_MENU, &CHFrame::OnAddStarClick, this, AddStar);
    Bind(wxEVT_MENU, &CHFrame::OnRemoveStarClick, this, RemoveStar);
    Bind(wxEVT_MENU, &CHFrame::OnRemoveLabelClick, this, RemoveLabelFirst, RemoveLabelLast);
    Bind(wxEVT_MENU, &CHFrame::OnManageLabelsClick, this, ManageLabels);
    Bind(wxEVT_MENU, &CHFrame::OnSetLabelClick, this, GiveLabelFirst, GiveLabelLast);
    Bind(wxEVT_MENU, &CHFrame::OnAdvancedSearchClick, this, AdvancedSearch);
    Bind(wxEVT_MENU, &CHFrame::OnLockDatabaseClick, this, historycmd::LockDatabase);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenClipEditor(); }, Edit);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { 
        Host().SetModalShown(true);
        ShowSetPasswordDialog(this, this);
        Host().SetModalShown(false);
    }, SetPassword);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        e.Enable(IsDatabaseOpen() && GetDatabasePath() != ":memory:");
    }, SetPassword);
    Bind(wxEVT_MENU, &CHFrame::OnShortcutsClick, this, Shortcuts);
    Bind(wxEVT_TREE_ITEM_MENU, &CHFrame::OnItemMenu, this, ID_TREE);
    Bind(EVT_TREE_STAR_CLICK, &CHFrame::OnStarClick, this, ID_TREE);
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
    if (!m_tree->newestAtTop)
        std::reverse(inOrder.begin(), inOrder.end());
    for (const wxTreeItemId& it : inOrder)
        ids.push_back(m_tree->GetMyItemId(it));
    return ids;
}

historycmd::Context CHFrame::CommandContext() const
{
    auto* self = const_cast<CHFrame*>(this);
    Context c;
    const LiveOptions& live = GetLiveOptions();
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
    for (MyTabFrameBase* tab : Host().AllTabs())
        if (tab != this && tab->ftype == MFB_SN && tab->IsDatabaseWritable())
            c.writableSnippetTab = true;
    return c;
}

void CHFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    if (id == AddStar) {
        OnUpdateAddStar(event);
        return;
    }
    if (id == RemoveStar) {
        OnUpdateRemoveStar(event);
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

// These two run whenever a menu with star items opens, with 50,000 rows
// selected too: they count and read only the starred selected clips, the
// only ones that carry labels (taking the star takes them).
void CHFrame::OnUpdateAddStar(wxUpdateUIEvent& event)
{
    if (smartCaptureClipId != 0) {
        event.Enable(true);
        return;
    }
    const size_t n = m_tree->GetSelectedCount();
    const std::vector<wxTreeItemId> starred = m_tree->GetSelectedMarked();
    event.Enable(n > starred.size());
    const wxString tags =
        (n == 1 && starred.size() == 1 && m_provider) ? m_provider->GetClipTags(m_tree->GetMyItemId(starred[0]))
                                                      : wxString();
    m_menus->UpdateLabelItems(n, tags, labelsText);
}

void CHFrame::OnUpdateRemoveStar(wxUpdateUIEvent& event)
{
    const std::vector<wxTreeItemId> starred = m_tree->GetSelectedMarked();
    event.Enable(!starred.empty());
    std::optional<wxString> tags;
    if (!starred.empty() && m_provider) {
        std::vector<int32_t> ids;
        ids.reserve(starred.size());
        for (const wxTreeItemId& row : starred)
            ids.push_back(m_tree->GetMyItemId(row));
        tags = m_provider->GetClipTags(ids);
    }
    m_menus->UpdateRemoveLabel(labelsText, tags);
}

// ---- Stars and labels -----------------------------------------------------

void CHFrame::FillLabelMenus()
{
    labelsText = m_provider && IsDatabaseOpen() ? m_provider->ReadOptionsString("tags") : wxString(",");
    m_menus->FillLabels(labelsText);
}

void CHFrame::RefreshPreviewIfFocusedAmong(const std::vector<int32_t>& ids)
{
    if (!GetLiveOptions().ShowTooltipInMainWindow)
        return;
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (focused.IsOk() && std::find(ids.begin(), ids.end(), m_tree->GetMyItemId(focused)) != ids.end())
        ShowTooltipForCurrentItem();
}

bool CHFrame::SetStarred(const std::vector<int32_t>& ids, int starred, const wxString& label)
{
    if (!m_provider || !m_provider->SetStarredFlag(ids, starred, label))
        return false;
    size_t found = 0;
    for (wxTreeItemId it = m_tree->GetNewestItem(); it.IsOk() && found < ids.size(); it = m_tree->GetOlderItem(it))
        if (std::find(ids.begin(), ids.end(), m_tree->GetMyItemId(it)) != ids.end()) {
            m_tree->SetStarredFlag(it, starred != 0);
            ++found;
        }
    RefreshPreviewIfFocusedAmong(ids);
    return true;
}

void CHFrame::SetStarredForSelection(int starred, const wxString& label)
{
    if (smartCaptureClipId != 0)
        SetStarred({int32_t(smartCaptureClipId)}, starred, label);
    else
        SetStarred(SelectedClipIds(), starred, label);
}

void CHFrame::OnAddStarClick(wxCommandEvent&)
{
    SetStarredForSelection(1, wxString());
}

void CHFrame::OnRemoveStarClick(wxCommandEvent&)
{
    SetStarredForSelection(0, wxString());
}

void CHFrame::OnSetLabelClick(wxCommandEvent& event)
{
    const wxString label = labels::LabelForId(labelsText, event.GetId());
    if (label.empty())
        return;
    SetStarredForSelection(1, label);
}

void CHFrame::OnRemoveLabelClick(wxCommandEvent& event)
{
    wxString label;
    if (event.GetId() != RemoveLabelFirst) {
        label = labels::LabelForId(labelsText, event.GetId());
        if (label.empty())
            return;
    }
    const std::vector<int32_t> ids = SelectedClipIds();
    if (m_provider && m_provider->RemoveTag(ids, label))
        RefreshPreviewIfFocusedAmong(ids);
}

void CHFrame::OnManageLabelsClick(wxCommandEvent&)
{
    if (!m_provider || !IsDatabaseOpen())
        return;
    Host().SetModalShown(true);
    {
        ManageTagDlg dialog(this, m_provider.get(), ManageTagDlg::ID_DIALOG, _("Manage labels"));
        dialog.ShowModal();
    }
    CallAfter([this] { FillLabelMenus(); });
    Host().SetModalShown(false);
}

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

void CHFrame::ShowStarMenu(const wxTreeItemId& row)
{
    if (!row.IsOk() || !m_provider)
        return;
    std::vector<int32_t> ids;
    if (m_tree->IsSelected(row))
        ids = SelectedClipIds();
    else
        ids.push_back(m_tree->GetMyItemId(row));
    bool anyUnstarred = false;
    for (int32_t id : ids)
        if (const auto* data = m_tree->GetMyItemData(m_tree->FindItemById(id)); data && !data->starred)
            anyUnstarred = true;
    bool starredNow = false;
    if (anyUnstarred) {
        if (!SetStarred(ids, 1, wxString()))
            return;
        starredNow = true;
    }
    const bool hasLabels = m_menus->LabelMenu()->FindItem(GiveLabelFirst);
    if (starredNow && !hasLabels)
        return;

    historymenus::StarPopup popup =
        historymenus::BuildStarPopup(*m_menus->LabelMenu(), labelsText, m_provider->GetClipTags(ids), int(ids.size()),
                                     historymenus::kPopupFirstId);
    std::unique_ptr<wxMenu> menu(popup.menu);
    Host().HidePreview();
    Host().SetModalShown(true);
    const int chosen = PopupAndChoose(*menu, ScreenToClient(wxGetMousePosition()));
    if (chosen == popup.removeStarId) {
        SetStarred(ids, 0, wxString());
    } else if (chosen == ManageLabels) {
        wxCommandEvent ev(wxEVT_MENU, ManageLabels);
        OnManageLabelsClick(ev);
        Host().SetModalShown(true);
        RefreshPreviewIfFocusedAmong(ids);
    } else if (auto it = popup.labelItems.find(chosen); it != popup.labelItems.end()) {
        const auto& [label, checked] = it->second;
        if (checked) {
            if (m_provider->RemoveTag(ids, label))
                RefreshPreviewIfFocusedAmong(ids);
        } else {
            SetStarred(ids, 1, label);
        }
    } else {
        RefreshPreviewIfFocusedAmong(ids);
    }
    Host().SetModalShown(false);
}

void CHFrame::ShowSmartCaptureMenu(int64_t clipId)
{
    if (!m_provider || !IsDatabaseOpen() || clipId <= 0)
        return;
    smartCaptureClipId = clipId;
    Host().SetModalShown(true);
    int chosen = wxID_NONE;
    if (ChooseFromPopup)
        chosen = ChooseFromPopup(*m_menus->StarMenu(), wxDefaultPosition);
    else
        chosen = PopupMenuAtFocusedWindow(this, *m_menus->StarMenu());
    Host().SetModalShown(false);
    if (chosen != wxID_NONE) {
        wxCommandEvent ev(wxEVT_MENU, chosen);
        ev.SetEventObject(this);
        GetEventHandler()->ProcessEvent(ev);
    }
    smartCaptureClipId = 0;
}

void CHFrame::OnStarClick(wxTreeEvent& event)
{
    ShowStarMenu(event.GetItem());
}

void CHFrame::OnItemMenu(wxTreeEvent& event)
{
    if (Host().TakeSuppressedContextMenu())
        return;
    const wxPoint at = ScreenToClient(m_tree->ClientToScreen(event.GetPoint()));
    const int chosen = m_menus->PopupContextMenu([&](wxMenu& menu) { return PopupAndChoose(menu, at); },
                                                 int(GetLiveOptions().ToolbarSettings2));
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
    return m_preview->IsPreviewLoading();
}
