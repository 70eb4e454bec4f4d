// Item commands of the snippet tab: activation, add, lock.

#include "snippets/SNFrame.h"

#include "core/options/LiveOptions.h"
#include "snippets/SNNewItem.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SnippetPasting.h"

#include <wx/checkbox.h>

// A folder row only opens or closes; any other row queues Paste or Copy, as the live option says,
// and that command's own handler does the work. A row without item data is ignored.
void SNFrame::OnItemActivated(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d)
        return;
    if (d->type == SNT_FOLDER) {
        m_tree->Toggle(item);
        return;
    }
    // Queued, so the key or click that activated has ended first.
    const int command = Host().Live().PastingClipIsDefaultAction ? sncmd::Paste : sncmd::Copy;
    GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, command));
}

void SNFrame::OnAddClick(wxCommandEvent&)
{
    if (!IsDatabaseWritable())
        return;
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = focused.IsOk() ? m_tree->GetMyItemData(focused) : nullptr;
    const bool folder = d && d->type == SNT_FOLDER;
    int result = wxID_CANCEL;
    int type = SNT_TEXT;
    wxString title;
    bool child = false;
    {
        SNNewItem dialog(this);
        // The child box can be ticked only when a folder has the focus, and then starts ticked, so
        // the new item goes inside that folder by default.
        dialog.GetChildBox()->SetValue(folder);
        dialog.GetChildBox()->Enable(folder);
        result = RunNewItemDialog ? RunNewItemDialog(dialog) : dialog.ShowModal();
        // The answers are copied out here because the dialog is destroyed at the end of this
        // block.
        type = dialog.GetType();
        title = dialog.GetTitle();
        child = dialog.GetChildBox()->GetValue();
    }
    if (result == wxID_SAVE) {
        SNDataPtr item = CreateSnippetData(type);
        item->name = title;
        if (child && folder) {
            item->pid = d->id;
        } else if (d) {
            // The new item becomes a sibling of the focused one: it takes the id of the parent
            // row, or 0 when that row carries no item data.
            const SNTreeCtrl::MyItemData* parent = m_tree->GetMyItemData(m_tree->GetItemParent(focused));
            item->pid = parent ? parent->id : 0;
        } else {
            item->pid = 0;
        }
        // Placed after the present children: with 3 under this pid the new item gets pos 4, in an
        // empty folder 1. The pid must be settled first.
        item->pos = 1 + m_provider->GetCountChildForId(item->pid);
        AddNewSnippet(item);
    }
}

// The store comes first: if it refuses the item, tree and editors stay untouched. A parent without
// a row in the tree only skips showing and selecting; the item is stored and the result is still
// true.
bool SNFrame::AddNewSnippet(const SNDataPtr& item)
{
    if (!item || !m_provider || !m_provider->SaveSnippetData(item))
        return false;
    m_tree->ResetNumberIcon();
    const wxTreeItemId parent = m_tree->FindItemById(item->pid);
    const SnippetTreeItem added = parent.IsOk() ? m_provider->InsertItemInTree(*m_tree, item->id,
                                                                                SNTreeCtrl::ToSink(parent), nullptr,
                                                                                false)
                                                : nullptr;
    if (added) {
        m_tree->SelectItem(SNTreeCtrl::FromSink(added));
        m_tree->EnsureVisible(SNTreeCtrl::FromSink(added));
    }
    if (item->type != SNT_FOLDER)
        EditStringHelper(item, true);
    return true;
}

void SNFrame::OnLockDatabaseClick(wxCommandEvent&)
{
    if (IsStoreBusy())
        return;
    if (!m_provider || !m_provider->IsDirty()) {
        LockDatabase();
        return;
    }
    // The unsaved changes are written by the store's writer first; the
    // lock closes the store once that ended.
    m_reloading = true;
    // A load during the wait changes the generation, and the lock is then dropped, as it was meant
    // for the earlier store.
    const uint64_t generation = m_storeGeneration;
    m_provider->SaveDatabaseInBackground();
    m_provider->AfterWrites([this, generation] {
        if (!m_closing)
            CallAfter([this, generation] {
                // Cleared before any check, so that the tab does not stay busy when the lock is
                // given up.
                m_reloading = false;
                // A failed save was told; the changes stay open rather than
                // go with the store.
                if (generation == m_storeGeneration && m_provider && !m_provider->IsDirty())
                    LockDatabase();
            });
    });
}

SNDataPtr SNFrame::FocusedSnippet(bool allowFolder)
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !m_provider || !m_provider->IsOpen() || (!allowFolder && d->type == SNT_FOLDER))
        return nullptr;
    // The row may be gone from the store (deleted elsewhere): checked, not assumed.
    return m_provider->HasSnippet(d->id) ? m_provider->GetSnippetData(d->id) : nullptr;
}

bool SNFrame::IsPasteWaiting() const
{
    return m_pasting->IsPasteWaiting();
}

void SNFrame::EndPastes()
{
    m_pasting->LeaveHost();
}
