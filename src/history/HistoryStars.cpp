/*
 * Carries out the star and label commands by changing the clip store first and then bringing the
 * list rows, the preview and the menus into line with it. Menu commands act on the selection,
 * while a click on a star box goes through ShowStarMenu, which may star the clips at once and then
 * offers a popup. Menu ids are turned into labels by looking them up in the tab's labelsText, so
 * FillLabelMenus has to run again whenever the stored labels change.
 */
#include "history/HistoryStars.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryMenus.h"
#include "history/ManageTagDlg.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>

using namespace historycmd;

// The provider is held as a reference to the owner's unique_ptr, so a store opened, swapped or
// reset later is seen by the next command. That pointer, the tab, the list and the menus all have
// to outlive this object.
HistoryStars::HistoryStars(CHFrame& tab, CHTreeCtrl& list, HistoryMenuSet& menus,
                           const std::unique_ptr<MyDataProvider>& provider,
                           std::function<int(wxMenu& menu, const wxPoint& at)> choose)
    : m_tab(tab), m_tree(&list), m_menus(menus), m_provider(provider), m_choose(std::move(choose))
{
}

// The handlers capture this object, so it has to stay alive for as long as the tab can receive
// these events.
void HistoryStars::BindCommands()
{
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { SetStarredForSelection(1, wxString()); }, AddStar);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { SetStarredForSelection(0, wxString()); }, RemoveStar);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RemoveLabel(e.GetId()); }, RemoveLabelFirst, RemoveLabelLast);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunLabelManager(); }, ManageLabels);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { SetLabel(e.GetId()); }, GiveLabelFirst, GiveLabelLast);
    m_tab.Bind(EVT_TREE_STAR_CLICK, [this](wxTreeEvent& e) { ShowStarMenu(e.GetItem()); }, CHFrame::ID_TREE);
}

// These two run whenever a menu with star items opens, with 50,000 rows
// selected too: they count and read only the starred selected clips, the
// only ones that carry labels (taking the star takes them).
void HistoryStars::OnUpdateAddStar(wxUpdateUIEvent& event)
{
    // A pending Smart Capture clip takes the place of the selection, as it does in
    // SetStarredForSelection, so the selected rows have no say in the item's state.
    if (m_tab.smartCaptureClipId != 0) {
        event.Enable(true);
        return;
    }
    const size_t n = m_tree->GetSelectedCount();
    const std::vector<wxTreeItemId> starred = m_tree->GetSelectedMarked();
    // The item is on while at least one selected clip has no star: 5 selected with 3 starred gives
    // 5 > 3, while no selection gives 0 > 0 and turns it off.
    event.Enable(n > starred.size());
    const wxString tags =
        (n == 1 && starred.size() == 1 && m_provider) ? m_provider->GetClipTags(m_tree->GetMyItemId(starred[0]))
                                                      : wxString();
    m_menus.UpdateLabelItems(n, tags, m_tab.labelsText);
}

void HistoryStars::OnUpdateRemoveStar(wxUpdateUIEvent& event)
{
    const std::vector<wxTreeItemId> starred = m_tree->GetSelectedMarked();
    event.Enable(!starred.empty());
    // Left without a value when no starred clip is selected or there is no store, which
    // UpdateRemoveLabel can tell apart from starred clips whose tag text came back empty.
    std::optional<wxString> tags;
    if (!starred.empty() && m_provider) {
        std::vector<int32_t> ids;
        ids.reserve(starred.size());
        for (const wxTreeItemId& row : starred)
            ids.push_back(m_tree->GetMyItemId(row));
        tags = m_provider->GetClipTags(ids);
    }
    m_menus.UpdateRemoveLabel(m_tab.labelsText, tags);
}

void HistoryStars::FillLabelMenus()
{
    // Without an open database the text falls back to a lone comma, the same text the label
    // manager starts from when it has no store.
    m_tab.labelsText = m_provider && m_tab.IsDatabaseOpen() ? m_provider->ReadOptionsString("tags") : wxString(",");
    m_menus.FillLabels(m_tab.labelsText);
}

void HistoryStars::RefreshPreviewIfFocusedAmong(const std::vector<int32_t>& ids)
{
    if (!m_tab.Host().Live().ShowTooltipInMainWindow)
        return;
    // Only the focused row matters here: a change to other clips leaves the preview as it is.
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (focused.IsOk() && std::find(ids.begin(), ids.end(), m_tree->GetMyItemId(focused)) != ids.end())
        m_tab.ShowTooltipForCurrentItem();
}

// Returns false when there is no store or the store turns the change down, and then the list is
// untouched. True can also mean that the change is still waiting for the file.
bool HistoryStars::SetStarred(const std::vector<int32_t>& ids, int starred, const wxString& label)
{
    if (!m_provider || !m_provider->SetStarredFlag(ids, starred, label))
        return false;
    // It waits for another program's lock: the list shows it once made.
    if (m_provider->ChangesWaitForFile())
        return true;
    // Walks from the newest row to older ones and stops once as many rows as ids were found, so
    // three recent clips cost a few steps in a long list. An id that has no row in the list makes
    // the walk run to the end.
    size_t found = 0;
    for (wxTreeItemId it = m_tree->GetNewestItem(); it.IsOk() && found < ids.size(); it = m_tree->GetOlderItem(it))
        if (std::find(ids.begin(), ids.end(), m_tree->GetMyItemId(it)) != ids.end()) {
            m_tree->SetStarredFlag(it, starred != 0);
            ++found;
        }
    RefreshPreviewIfFocusedAmong(ids);
    m_tab.TellClipsChanged();
    return true;
}

void HistoryStars::SetStarredForSelection(int starred, const wxString& label)
{
    if (m_tab.smartCaptureClipId != 0)
        SetStarred({int32_t(m_tab.smartCaptureClipId)}, starred, label);
    else
        SetStarred(m_tab.SelectedClipIds(), starred, label);
}

void HistoryStars::SetLabel(int id)
{
    // With an empty label SetStarred would just add a plain star, so an id that has no label
    // behind it stops here.
    const wxString label = labels::LabelForId(m_tab.labelsText, id);
    if (label.empty())
        return;
    SetStarredForSelection(1, label);
}

void HistoryStars::RemoveLabel(int id)
{
    wxString label;
    // The first id of the range goes on with an empty label. Any other id has to resolve to a
    // name, or it would end in the same call as the first one.
    if (id != RemoveLabelFirst) {
        label = labels::LabelForId(m_tab.labelsText, id);
        if (label.empty())
            return;
    }
    const std::vector<int32_t> ids = m_tab.SelectedClipIds();
    // The stars stay as they are, so the rows need no update and only the preview is refreshed.
    if (m_provider && m_provider->RemoveTag(ids, label))
        RefreshPreviewIfFocusedAmong(ids);
}

void HistoryStars::RunLabelManager()
{
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return;
    {
        // The dialog stores its labels when it closes, so the refill below has to come after this
        // block.
        ManageTagDlg dialog(&m_tab, m_provider.get(), ManageTagDlg::ID_DIALOG, _("Manage labels"));
        dialog.ShowModal();
    }
    // Runs from the event queue once the current handler has returned. When ShowStarMenu calls
    // this, its popup is therefore gone before the label menu it was built from is filled again.
    m_tab.CallAfter([this] { FillLabelMenus(); });
}

void HistoryStars::ShowStarMenu(const wxTreeItemId& row)
{
    if (!row.IsOk() || !m_provider)
        return;
    std::vector<int32_t> ids;
    // A click on a selected row acts on the whole selection, a click on any other row on that row
    // alone.
    if (m_tree->IsSelected(row))
        ids = m_tab.SelectedClipIds();
    else
        ids.push_back(m_tree->GetMyItemId(row));
    // One clip without a star is enough to star the whole set: with two starred and one not, all
    // three get the call. An id whose row data isn't found doesn't count as unstarred.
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
    // With no label to offer, the click that gave the star is complete. The next click finds every
    // clip starred and opens the popup, where the star can be removed.
    const bool hasLabels = m_menus.LabelMenu()->FindItem(GiveLabelFirst);
    if (starredNow && !hasLabels)
        return;

    historymenus::StarPopup popup =
        historymenus::BuildStarPopup(*m_menus.LabelMenu(), m_tab.labelsText, m_provider->GetClipTags(ids), int(ids.size()),
                                     historymenus::kPopupFirstId);
    // A popup menu isn't attached to a menu bar or window that would delete it, so it is owned
    // here until the choice has been handled.
    std::unique_ptr<wxMenu> menu(popup.menu);
    m_tab.Host().HidePreview();
    const int chosen = m_choose(*menu, m_tab.ScreenToClient(wxGetMousePosition()));
    if (chosen == popup.removeStarId) {
        SetStarred(ids, 0, wxString());
    } else if (chosen == ManageLabels) {
        RunLabelManager();
        RefreshPreviewIfFocusedAmong(ids);
    } else if (auto it = popup.labelItems.find(chosen); it != popup.labelItems.end()) {
        const auto& [label, checked] = it->second;
        // A label item works as a switch: a checked label is taken off the clips, an unchecked one
        // is given through SetStarred.
        if (checked) {
            if (m_provider->RemoveTag(ids, label))
                RefreshPreviewIfFocusedAmong(ids);
        } else {
            SetStarred(ids, 1, label);
        }
    } else {
        // Nothing was chosen, but the preview was hidden before the popup opened, so it is brought
        // back here.
        RefreshPreviewIfFocusedAmong(ids);
    }
}
