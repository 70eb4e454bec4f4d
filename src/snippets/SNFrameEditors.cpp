// The editors of the snippet tab and the folder rename.

#include "snippets/SNFrame.h"

#include "core/clips/ClipData.h"
#include "core/util/Version.h"
#include "core/history/HistoryPaste.h"
#include "core/snippets/SnippetMacros.h"
#include "kit/MyRTFCtrl.h"
#include "snippets/SNEdit.h"
#include "snippets/SNEditClip.h"
#include "snippets/SNTreeCtrl.h"
#include "snippets/SnippetPasting.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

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

// The entry goes only if it still points at this very window, so a late call from an older editor
// cannot drop a newer one that has taken the same id.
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
    // A folder has no editor window: it is renamed here and the method ends, whatever the outcome.
    if (item->type == SNT_FOLDER) {
        if (!IsDatabaseWritable())
            return;
        // Stays empty when the user cancels, which keeps a cancelled dialog apart from a confirmed
        // blank name.
        std::optional<wxString> name;
        if (AskFolderName) {
            name = AskFolderName(item->name);
        } else {
            wxTextEntryDialog dialog(wxGetTopLevelParent(this), _("Enter new title:"), AppDisplayName(), item->name,
                                     wxOK | wxCANCEL | wxCENTRE);
            if (dialog.ShowModal() == wxID_OK)
                name = dialog.GetValue();
        }
        // The trimmed copy serves only the test for blank: three spaces leave the folder as it is,
        // while " Work " is saved with its spaces.
        wxString trimmed = name.value_or(wxString());
        if (name && !trimmed.Trim(true).Trim(false).empty()) {
            item->name = *name;
            // The row is relabelled only after a successful save, so the tree does not show a name
            // the store refused.
            if (m_provider->SaveSnippetData(item)) {
                const wxTreeItemId treeItem = m_tree->FindItemById(item->id);
                if (treeItem.IsOk())
                    m_tree->SetItemText(treeItem, item->name);
            }
        }
        return;
    }
    if (item->type != SNT_RTF && item->type != SNT_TEXT && item->type != SNT_CLIP) {
        wxLogDebug("type ????");
        return;
    }
    // One editor per item: a second request brings the open window forward, restoring it first if
    // it is minimised, instead of loading the item into another one.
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
        // Registered before loading, so that from here on FindEditor answers with this window for
        // the id.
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
    // The panel may be null, hence both tests. The toolbar is hidden while the window comes up and
    // is shown only afterwards, with the editor passed along.
    if (panel)
        panel->HideToolBar();
    editor->Show();
    if (panel)
        panel->ShowToolBar(editor);
}

void SNFrame::ShowCreatedItem(int64_t id, bool openEditor)
{
    if (!IsDatabaseOpen())
        return;
    wxTreeItemId item = m_tree->FindItemById(id);
    // An active filter can keep the new row out of the tree, so the filter is cleared and the id
    // looked up once more. The first lookup's result is of no use after that.
    if (!item.IsOk()) {
        ClearFilter();
        item = m_tree->FindItemById(id);
    }
    if (!item.IsOk())
        return;
    m_tree->SelectItem(item);
    m_tree->SetFocusedItem(item);
    m_tree->EnsureVisible(item);
    // Where the keyboard comes back to when the editor closes (a tab just
    // brought forward would hand it to its header).
    if (Host().IsCurrentTab(this))
        SetFocusToTree();
    if (openEditor)
        if (const SNDataPtr data = m_provider->GetSnippetData(id))
            EditStringHelper(data);
}
