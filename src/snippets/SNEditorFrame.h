#pragma once

// What the two snippet editors share: the frame with its stored size, the
// title field, Save enabled by a non-blank title, closing without saving,
// and a save that first checks that the editor still reaches the item it
// opened (the tab may have been closed, its store reloaded, locked or
// replaced, the item deleted) and otherwise says so and stays open.

#include "core/snippets/SnippetEditRules.h"
#include "core/snippets/SnippetItems.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>

class SNFrame;
class TabHost;
class WindowManagerHelper;
class wxBoxSizer;
class wxPanel;
class wxTextCtrl;

class SNEditorFrame : public wxFrame
{
public:
    ~SNEditorFrame() override;

    const SNDataPtr& GetItem() const { return m_item; }
    wxTextCtrl* GetTitleField() const { return m_title; }
    wxPanel* GetPanel() const { return m_panel; }

    // Stores the edits and closes; false (window open, content kept) when
    // the store refused them or the item is out of reach.
    bool Save();
    // The last refusal of Save; None after a save went through.
    snedit::SaveBlock LastSaveBlock() const { return m_lastBlock; }

    // The message of a refused save; a message box unless a test sets it.
    void SetShowError(std::function<void(const wxString& message)> value) { ShowError = std::move(value); }

protected:
    SNEditorFrame();
    // wxFrame creation and the common look; the controls come next.
    bool CreateFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, long style);
    // The stored size (default `requested`, wider for a rich editor), the
    // centred position, the minimum size and stay-on-top like the parent.
    void PlaceFrame(const wxSize& requested, bool richWidth);
    // The themed panel filling the frame and its "Title" box; returns the
    // panel's vertical sizer for the editor's own rows.
    wxBoxSizer* CreatePanelAndTitle(wxWindowID panelId, wxWindowID titleId);
    // The least height of a preview: a few whole lines of its text at any
    // interface scale. (A text's creation size is only a wish: as its
    // minimum it cut the window's other rows at the window's least size.)
    int PreviewLeastHeight(const wxWindow* preview) const;
    void BindItem(const SNDataPtr& item, SNFrame* owner, bool justAdded);
    SNFrame* Owner() const { return m_owner.get(); }
    // The options' toolbar and menu icon style, from the owner tab's host.
    int MenuStyle() const;
    // Writes the editor's fields into the item before it is stored.
    virtual void TakeEdits() = 0;

    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnSaveClick(wxCommandEvent& event);
    void OnCloseClick(wxCommandEvent& event);

    SNDataPtr m_item;
    wxWeakRef<SNFrame> m_owner;
    TabHost* m_host = nullptr; // the owner's; it outlives the owner
    uint64_t m_generation = 0;
    bool m_justAdded = false; // opened for an item just added with the tab's Add
    std::unique_ptr<WindowManagerHelper> m_layout;
    bool m_layoutPushed = false;
    wxPanel* m_panel = nullptr;
    wxTextCtrl* m_title = nullptr;
    snedit::SaveBlock m_lastBlock = snedit::SaveBlock::None;
private:
    std::function<void(const wxString& message)> ShowError;
};
