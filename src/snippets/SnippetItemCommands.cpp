/*
 * Carries out the menu commands of a snippet tab on its focused or selected row: delete, copy to
 * another tab's store, sort, and move up or down. Each checks its row and the state of the store
 * before changing anything. Commands that may open a window keep the snippet's id rather than its
 * row, and check again afterwards, because the tree or the store can change while the window is
 * open. Sorting reaches the rows through TreeSortAdapter, which lists children for the sort code
 * and applies the order it returns.
 */
#include "snippets/SnippetItemCommands.h"

#include "core/util/Version.h"
#include "core/snippets/SnippetSort.h"
#include "snippets/SNFrame.h"
#include "snippets/SNSortDialog.h"
#include "snippets/SNTreeCtrl.h"
#include "tabs/TabList.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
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
            // Names are copied only on request, which saves a string per row when the caller does
            // not need them.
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
        // The root's own data has id 0, so sorting the top level yields 0 here too.
        return d ? d->id : 0;
    }
    void ApplyOrder(const std::vector<SortedFolder>& folders) override
    {
        wxWindowUpdateLocker freeze(&m_tree);
        // Numbers belong to positions, not to rows, so they come off before the reordering and go
        // back on after it. The reset also forgets the first row, without which ChangeNumberIcon
        // could stop early.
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

// A unique_ptr cannot be copied, so m_provider refers to the owner's pointer and follows it when
// the store is replaced or closed. The owner must outlive this object.
SnippetItemCommands::SnippetItemCommands(SNFrame& tab, SNTreeCtrl& tree,
                                         const std::unique_ptr<SNDataProvider>& provider)
    : m_tab(tab), m_tree(&tree), m_provider(provider)
{
}

void SnippetItemCommands::BindCommands()
{
    // The handlers capture this, so the object has to live as long as the tab can send menu
    // events.
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteFocused(); }, sncmd::Delete);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopyFocusedToOtherDatabase(); }, sncmd::CopyToDatabase);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { SortItems(); }, sncmd::Sort);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveFocused(true); }, sncmd::MoveUp);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveFocused(false); }, sncmd::MoveDown);
}

void SnippetItemCommands::DeleteFocused()
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !m_tab.IsDatabaseWritable())
        return;
    // The id is copied because d belongs to a row that a refill during the question would free.
    const int64_t id = d->id;
    const int answer = m_tab.ShowMessage(_("Are you sure?"), AppDisplayName(), wxOK | wxCANCEL | wxICON_QUESTION);
    if (answer != wxOK)
        return;
    // If the store refuses, the editor and the row stay untouched.
    if (!m_provider->DeleteSnippet(id))
        return;
    // The editor is unregistered first because Destroy may put off the actual deletion, and
    // FindEditor should not return a window on its way out.
    if (wxWindow* editor = m_tab.FindEditor(id)) {
        m_tab.UnregisterEditor(id, editor);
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
        // The root is hidden and must not be selected, so deleting the only top-level row leaves
        // no successor. The choice is made before Delete, after which the row has no neighbours to
        // ask for.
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

bool SnippetItemCommands::CopyFocusedToOtherDatabase()
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !m_tab.IsDatabaseOpen())
        return false;
    const int64_t id = d->id;
    const std::vector<MyTabFrameBase*> others = WritableSnippetTabs(m_tab.Host().AllTabs(), &m_tab);
    if (others.empty())
        return false;
    MyTabFrameBase* chosen = others.front();
    // A single candidate is taken without asking. ChooseOtherTab, when set, answers in place of
    // the list window.
    if (others.size() > 1) {
        if (m_tab.ChooseOtherTab) {
            chosen = m_tab.ChooseOtherTab(others);
        } else {
            wxArrayString titles;
            for (MyTabFrameBase* tab : others)
                titles.Add(tab->GetTabTitle());
            const int index =
                wxGetSingleChoiceIndex(_("Copy to:"), AppDisplayName(), titles, wxGetTopLevelParent(&m_tab));
            // Cancelling the list gives -1, which becomes null and ends the command at the check
            // below.
            chosen = index >= 0 ? others[size_t(index)] : nullptr;
        }
    }
    auto* target = dynamic_cast<SNFrame*>(chosen);
    // The tab may have gone or changed while the list was open.
    if (!target || !target->GetProvider() || !target->IsDatabaseWritable() || !m_provider || !m_provider->HasSnippet(id))
        return false;
    const int64_t copied = target->GetProvider()->CopySnippetFromOtherDB(*m_provider, id);
    if (copied == 0)
        return false;
    target->reselectId = int(copied);
    // ChangeValue sends no text event, unlike SetValue, so emptying the box does not start a
    // search; ClearFilter is called explicitly instead.
    target->GetSearchEditor()->ChangeValue(wxString());
    target->ClearFilter();
    m_tab.Host().SelectTab(target);
    return true;
}

void SnippetItemCommands::SortItems()
{
    // Asked before the dialog opens and again after it closes, since the answer can change in
    // between.
    const auto canReorder = [this] {
        return m_tab.IsDatabaseWritable() && !m_tab.IsFilterActive() && m_tree->GetCount() > 1;
    };
    if (!canReorder())
        return;
    const wxTreeItemId selected = m_tree->GetSelection();
    const SNTreeCtrl::MyItemData* d = selected.IsOk() ? m_tree->GetMyItemData(selected) : nullptr;
    const bool folderChoice = d && d->type == SNT_FOLDER && m_tree->ItemHasChildren(selected);
    const int64_t selectedId = d ? d->id : 0;
    // Ids are unique only within one store, so a changed generation means that selectedId may name
    // a different snippet.
    const uint64_t generation = m_tab.StoreGeneration();
    int result = wxID_CANCEL;
    SNSortOptions options;
    bool folderContents = false;
    {
        SNSortDialog dialog(wxGetTopLevelParent(&m_tab), folderChoice);
        result = m_tab.RunSortDialog ? m_tab.RunSortDialog(dialog) : dialog.ShowModal();
        // The choices are read while the dialog still exists; they are used only if the result is
        // OK.
        options = dialog.GetSortOptions();
        folderContents = dialog.IsFolderContentsChosen();
    }
    // Another store, a search or a read-only store since: no sort.
    if (result != wxID_OK || generation != m_tab.StoreGeneration() || !canReorder())
        return;
    // The row is looked up again by id, as a refill replaces the rows. An id of 0 means that
    // nothing was selected, and the sort then starts at the root.
    const wxTreeItemId item = selectedId != 0 ? m_tree->FindItemById(selectedId) : m_tree->GetRootItem();
    if (!item.IsOk())
        return;
    // Folder contents start at the selected folder itself, the current level at the parent of the
    // selected row.
    const wxTreeItemId start = (folderContents || selectedId == 0) ? item : m_tree->GetItemParent(item);
    if (!start.IsOk())
        return;
    TreeSortAdapter adapter(*m_tree);
    SortSnippetItems(adapter, SNTreeCtrl::ToSink(start), options, *m_provider);
}

void SnippetItemCommands::MoveFocused(bool up)
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    if (!item.IsOk() || !m_tree->GetMyItemData(item) || !m_tab.IsDatabaseWritable() || m_tab.IsFilterActive())
        return;
    // Up takes the previous sibling and places the item before it, down takes the next and places
    // it after. In A, B, C, moving B up gives B, A, C and moving it down gives A, C, B. At either
    // end there is no anchor, so an item does not leave its folder this way.
    const wxTreeItemId anchor = up ? m_tree->GetPrevSibling(item) : m_tree->GetNextSibling(item);
    if (!anchor.IsOk())
        return;
    const wxTreeItemId moved = m_tree->MoveOrCopyItem(item, m_tree->GetItemParent(item), anchor, true, up);
    // The move deletes the old row and inserts a new one, so item is stale from here and the
    // selection has to be set on moved.
    if (moved.IsOk()) {
        m_tree->SelectItem(moved);
        m_tree->EnsureVisible(moved);
        m_tree->ChangeNumberIcon();
    }
}
