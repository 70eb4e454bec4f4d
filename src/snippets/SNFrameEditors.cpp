// Item commands of the snippet tab that open windows: the editors and the
// folder rename, delete, copy to another snippet tab, and sorting.

#include "snippets/SNFrame.h"

#include "core/ClipData.h"
#include "core/Version.h"
#include "core/history/HistoryPaste.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SnippetSort.h"
#include "kit/MyRTFCtrl.h"
#include "snippets/SNEdit.h"
#include "snippets/SNEditClip.h"
#include "snippets/SNSortDialog.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SnippetPasting.h"

#include <wx/choicdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/wupdlock.h>

namespace {

// The tab's tree as the sort rules see it.
class TreeSortAdapter : public SnippetSortTree
{
public:
    explicit TreeSortAdapter(SNTreeCtrl& tree) : m_tree(tree) {}

    std::vector<SnippetSortEntry> GetChildren(SnippetTreeItem folder, bool withNames) override
    {
        std::vector<SnippetSortEntry> entries;
        const wxTreeItemId parent = SNTreeCtrl::FromSink(folder);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree.GetFirstChild(parent, cookie); c.IsOk(); c = m_tree.GetNextChild(parent, cookie)) {
            const SNTreeCtrl::MyItemData* d = m_tree.GetMyItemData(c);
            if (!d)
                continue;
            SnippetSortEntry e;
            e.item = SNTreeCtrl::ToSink(c);
            e.id = d->id;
            e.type = d->type;
            if (withNames)
                e.name = m_tree.GetItemText(c);
            e.hasChildren = m_tree.ItemHasChildren(c);
            entries.push_back(std::move(e));
        }
        return entries;
    }
    int64_t GetFolderId(SnippetTreeItem folder) override
    {
        const SNTreeCtrl::MyItemData* d = m_tree.GetMyItemData(SNTreeCtrl::FromSink(folder));
        return d ? d->id : 0;
    }
    void ApplyOrder(const std::vector<SortedFolder>& folders) override
    {
        wxWindowUpdateLocker freeze(&m_tree);
        m_tree.ResetNumberIcon();
        for (const SortedFolder& f : folders) {
            std::vector<wxTreeItemId> order;
            order.reserve(f.children.size());
            for (const SnippetSortEntry& e : f.children)
                order.push_back(SNTreeCtrl::FromSink(e.item));
            m_tree.ReorderChildren(SNTreeCtrl::FromSink(f.folder), order);
        }
        m_tree.ChangeNumberIcon();
        const wxTreeItemId selected = m_tree.GetSelection();
        if (selected.IsOk())
            m_tree.EnsureVisible(selected);
    }

private:
    SNTreeCtrl& m_tree;
};

} // namespace

std::shared_ptr<MCContentDataBase> SNFrame::ReadClipboardForEditor(bool plainText)
{
    return m_pasting->PasteDesktop().ReadClipboard(plainText);
}

MacroEnvironment SNFrame::EditorMacroEnvironment()
{
    return m_pasting->MacroEnv();
}

wxWindow* SNFrame::FindEditor(int64_t id) const
{
    const auto it = m_editors.find(id);
    return it == m_editors.end() ? nullptr : it->second;
}

void SNFrame::UnregisterEditor(int64_t id, wxWindow* editor)
{
    const auto it = m_editors.find(id);
    if (it != m_editors.end() && it->second == editor)
        m_editors.erase(it);
}

void SNFrame::OnEditClick(wxCommandEvent&)
{
    if (const SNDataPtr item = FocusedSnippet(true))
        EditStringHelper(item);
}

void SNFrame::EditStringHelper(const SNDataPtr& item, bool justAdded)
{
    if (!item)
        return;
    if (item->type == SNT_FOLDER) {
        if (!IsDatabaseWritable())
            return;
        Host().SetModalShown(true);
        std::optional<wxString> name;
        if (AskFolderName) {
            name = AskFolderName(item->name);
        } else {
            wxTextEntryDialog dialog(wxGetTopLevelParent(this), _("Enter new title:"), AppDisplayName(), item->name,
                                     wxOK | wxCANCEL | wxCENTRE);
            if (dialog.ShowModal() == wxID_OK)
                name = dialog.GetValue();
        }
        wxString trimmed = name.value_or(wxString());
        if (name && !trimmed.Trim(true).Trim(false).empty()) {
            item->name = *name;
            if (m_provider->SaveSnippetData(item)) {
                const wxTreeItemId treeItem = m_tree->FindItemById(item->id);
                if (treeItem.IsOk())
                    m_tree->SetItemText(treeItem, item->name);
            }
        }
        Host().SetModalShown(false);
        return;
    }
    if (item->type != SNT_RTF && item->type != SNT_TEXT && item->type != SNT_CLIP) {
        wxLogDebug("type ????");
        return;
    }
    if (wxWindow* open = FindEditor(item->id)) {
        if (auto* frame = dynamic_cast<wxTopLevelWindow*>(open))
            frame->Iconize(false);
        open->Show();
        open->Raise();
        return;
    }
    wxWindow* parent = wxGetTopLevelParent(this);
    const long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER;
    if (item->type == SNT_CLIP) {
        auto* editor = new SNEditClip(parent, 10000, wxString(), wxDefaultPosition, wxSize(600, 600), style);
        m_editors[item->id] = editor;
        editor->LoadClip(item, this, justAdded);
        editor->Show();
        return;
    }
    auto* editor = new SNEdit(item->type == SNT_RTF, parent, 10000, wxString(), wxDefaultPosition, wxSize(600, 600),
                              style);
    m_editors[item->id] = editor;
    editor->LoadSnippet(item, this, justAdded);
    MyRTFCtrl* panel = editor->GetEditorPanel();
    if (panel)
        panel->HideToolBar();
    editor->Show();
    if (panel)
        panel->ShowToolBar(editor);
}

void SNFrame::OnDeleteClick(wxCommandEvent&)
{
    DeleteFocused();
}

void SNFrame::ShowCreatedItem(int64_t id, bool openEditor)
{
    if (!IsDatabaseOpen())
        return;
    wxTreeItemId item = m_tree->FindItemById(id);
    if (!item.IsOk()) {
        ClearFilter();
        item = m_tree->FindItemById(id);
    }
    if (!item.IsOk())
        return;
    m_tree->SelectItem(item);
    m_tree->SetFocusedItem(item);
    m_tree->EnsureVisible(item);
    if (openEditor)
        if (const SNDataPtr data = m_provider->GetSnippetData(id))
            EditStringHelper(data);
}

void SNFrame::DeleteFocused()
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !IsDatabaseWritable())
        return;
    const int64_t id = d->id;
    Host().SetModalShown(true);
    const int answer = ShowMessage(_("Are you sure?"), AppDisplayName(), wxOK | wxCANCEL | wxICON_QUESTION);
    Host().SetModalShown(false);
    if (answer != wxOK)
        return;
    if (!m_provider->DeleteSnippet(id))
        return;
    if (wxWindow* editor = FindEditor(id)) {
        m_editors.erase(id);
        editor->Destroy();
    }
    m_tree->ResetNumberIcon();
    // The item may have gone with a refill while the question was open.
    const wxTreeItemId still = m_tree->FindItemById(id);
    if (still.IsOk()) {
        // The neighbour takes the selection, so that the commands stay
        // usable: the next item, else the one before, else the folder.
        wxTreeItemId next = m_tree->GetNextSibling(still);
        if (!next.IsOk())
            next = m_tree->GetPrevSibling(still);
        if (!next.IsOk() && m_tree->GetItemParent(still) != m_tree->GetRootItem())
            next = m_tree->GetItemParent(still);
        m_tree->Delete(still);
        if (next.IsOk()) {
            m_tree->SelectItem(next);
            m_tree->SetFocusedItem(next);
        }
    }
    m_tree->ChangeNumberIcon();
}

void SNFrame::OnCopyToDatabaseClick(wxCommandEvent&)
{
    CopyFocusedToOtherDatabase();
}

bool SNFrame::CopyFocusedToOtherDatabase()
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !IsDatabaseOpen())
        return false;
    const int64_t id = d->id;
    std::vector<MyTabFrameBase*> others;
    for (MyTabFrameBase* tab : Host().AllTabs())
        if (tab != this && tab->ftype == MFB_SN && tab->IsDatabaseWritable())
            others.push_back(tab);
    if (others.empty())
        return false;
    MyTabFrameBase* chosen = others.front();
    if (others.size() > 1) {
        Host().SetModalShown(true);
        if (ChooseOtherTab) {
            chosen = ChooseOtherTab(others);
        } else {
            wxArrayString titles;
            for (MyTabFrameBase* tab : others)
                titles.Add(tab->GetTabTitle());
            const int index = wxGetSingleChoiceIndex(_("Copy to:"), AppDisplayName(), titles, wxGetTopLevelParent(this));
            chosen = index >= 0 ? others[size_t(index)] : nullptr;
        }
        Host().SetModalShown(false);
    }
    auto* target = dynamic_cast<SNFrame*>(chosen);
    // The tab may have gone or changed while the list was open.
    if (!target || !target->GetProvider() || !target->IsDatabaseWritable() || !m_provider || !m_provider->HasSnippet(id))
        return false;
    const int64_t copied = target->GetProvider()->CopySnippetFromOtherDB(*m_provider, id);
    if (copied == 0)
        return false;
    target->reselectId = int(copied);
    target->GetSearchEditor()->ChangeValue(wxString());
    target->ClearFilter();
    Host().SelectTab(target);
    return true;
}

void SNFrame::OnSortClick(wxCommandEvent&)
{
    SortItems();
}

void SNFrame::SortItems()
{
    const auto canReorder = [this] {
        return IsDatabaseWritable() && !IsFilterActive() && m_tree->GetCount() > 1;
    };
    if (!canReorder())
        return;
    const wxTreeItemId selected = m_tree->GetSelection();
    const SNTreeCtrl::MyItemData* d = selected.IsOk() ? m_tree->GetMyItemData(selected) : nullptr;
    const bool folderChoice = d && d->type == SNT_FOLDER && m_tree->ItemHasChildren(selected);
    const int64_t selectedId = d ? d->id : 0;
    const uint64_t generation = m_storeGeneration;
    Host().SetModalShown(true);
    int result = wxID_CANCEL;
    SNSortOptions options;
    bool folderContents = false;
    {
        SNSortDialog dialog(wxGetTopLevelParent(this), folderChoice);
        result = RunSortDialog ? RunSortDialog(dialog) : dialog.ShowModal();
        options = dialog.GetSortOptions();
        folderContents = dialog.IsFolderContentsChosen();
    }
    Host().SetModalShown(false);
    // Another store, a search or a read-only store since: no sort.
    if (result != wxID_OK || generation != m_storeGeneration || !canReorder())
        return;
    const wxTreeItemId item = selectedId != 0 ? m_tree->FindItemById(selectedId) : m_tree->GetRootItem();
    if (!item.IsOk())
        return;
    const wxTreeItemId start = (folderContents || selectedId == 0) ? item : m_tree->GetItemParent(item);
    if (!start.IsOk())
        return;
    TreeSortAdapter adapter(*m_tree);
    SortSnippetItems(adapter, SNTreeCtrl::ToSink(start), options, *m_provider);
}
