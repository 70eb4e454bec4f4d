/*
 * Carries a snippet editor from creation to closing. A derived window calls CreateFrame, adds its
 * rows below CreatePanelAndTitle and ends with PlaceFrame; BindItem then ties it to an item and
 * notes the store's generation. Save compares that generation and the store's present state before
 * it lets TakeEdits change the item and hands it to the provider. The owner tab is held weakly, so
 * each use of it has to allow for its being gone.
 */
#include "snippets/SNEditorFrame.h"

#include "core/options/LiveOptions.h"
#include "core/theme/UiTheme.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/GuiHelpers.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/WindowManagerHelper.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

SNEditorFrame::SNEditorFrame() = default;

SNEditorFrame::~SNEditorFrame()
{
    if (m_layout) {
        // Saved while the window still exists. The handler must then come off, because wxWidgets
        // expects no pushed handlers on a window being destroyed; the flag covers a helper that
        // was made but never pushed.
        m_layout->Save();
        if (m_layoutPushed)
            RemoveEventHandler(m_layout.get());
    }
    if (m_item && m_owner)
        m_owner->UnregisterEditor(m_item->id, this);
}

bool SNEditorFrame::CreateFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                long style)
{
    if (!wxFrame::Create(parent, id, title, pos, wxSize(600, 600), style, "frame"))
        return false;
    SetDoubleBuffered(true);
    ShowError = [this](const wxString& message) {
        ShowMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
    };
    // The hook sees the key before the focused text field does, so Ctrl+Enter can save instead of
    // being typed.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) { RouteEnterShortcuts(this, event, {{wxMOD_CONTROL, wxID_SAVE}}); });
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    ApplyThemeToWindowFrame(this);
    SetTitle(_("Snippet"));
    return true;
}

void SNEditorFrame::PlaceFrame(const wxSize& requested, bool richWidth)
{
    Centre(wxBOTH);
    wxSize size(snedit::DefaultWidth(richWidth, requested.x, FromDIP(600)), requested.y);
    m_layout = std::make_unique<WindowManagerHelper>(this, "EditDlg");
    wxPoint position;
    m_layout->Load(position, size);
    // Within the room every window keeps, the minimum too: at a large
    // scale it is taller than a laptop's screen.
    const wxRect room = RoomOf(GetParent() ? GetParent() : this);
    const snedit::Size minimum = snedit::MinimumSize(GetMainFrameScaleFactor());
    SetMinSize(LimitSizeToArea(wxSize(minimum.width, minimum.height), room));
    // A stored or requested size below the minimum would open cut short.
    size.IncTo(GetMinSize());
    SetSize(LimitSizeToArea(size, room));
    // Always centred on the main window: the stored position is not used.
    if (GetParent())
        CentreOnParent(wxBOTH);
    else
        Centre(wxBOTH);
    // Centring on a parent near the screen's edge can push part of the window out, so it is moved
    // back last.
    Move(KeepInsideArea(GetPosition(), GetSize(), room));
    // Pushed only now, so the helper gets none of the events from the sizing and moving above.
    PushEventHandler(m_layout.get());
    m_layoutPushed = true;
    // Otherwise a main window that stays on top would cover its own editor.
    if (GetParent() && GetParent()->HasFlag(wxSTAY_ON_TOP))
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

void SNEditorFrame::BindItem(const SNDataPtr& item, SNFrame* owner, bool justAdded)
{
    m_item = item;
    m_justAdded = justAdded;
    m_owner = owner;
    m_host = owner ? &owner->Host() : nullptr;
    // Save later compares this with the owner's count, which LoadDatabase raises at each load.
    m_generation = owner ? owner->StoreGeneration() : 0;
}

int SNEditorFrame::MenuStyle() const
{
    return int((m_host ? *m_host : NullTabHost::Instance()).Live().ToolbarSettings2);
}

bool SNEditorFrame::Save()
{
    if (!m_item)
        return false;
    snedit::StoreState state;
    SNFrame* owner = m_owner.get();
    SNDataProvider* provider = owner ? owner->GetProvider() : nullptr;
    state.alive = owner != nullptr;
    // Without an owner the other fields keep their defaults. HasSnippet is asked only of an open
    // store.
    if (owner) {
        state.generation = owner->StoreGeneration();
        state.open = provider && provider->IsOpen();
        state.writable = owner->IsDatabaseWritable();
        state.hasItem = state.open && provider->HasSnippet(m_item->id);
    }
    m_lastBlock = snedit::CheckSave(m_generation, state);
    if (m_lastBlock != snedit::SaveBlock::None) {
        if (ShowError)
            ShowError(snedit::SaveBlockMessage(m_lastBlock));
        return false;
    }
    // Comes after the check, so a refused save leaves the item's fields alone. From here provider
    // and owner are used without a test, which relies on CheckSave refusing a store that is gone
    // or closed.
    TakeEdits();
    if (!provider->SaveSnippetData(m_item))
        return false;
    if (SNTreeCtrl* tree = owner->GetSnTree()) {
        const wxTreeItemId treeItem = tree->FindItemById(m_item->id);
        // Renames the row in place; an item with no row in the tree is passed over.
        if (treeItem.IsOk())
            tree->SetItemText(treeItem, m_item->name);
    }
    // The keyboard goes back to the list at the new row (not to wherever Add
    // was chosen from), so Enter goes on with it as with any row.
    if (m_justAdded) {
        owner->ShowCreatedItem(m_item->id, false);
        if (owner->Host().IsCurrentTab(owner))
            owner->SetFocusToTree();
    }
    Destroy();
    return true;
}

void SNEditorFrame::OnUpdateSave(wxUpdateUIEvent& event)
{
    event.Enable(m_title && snedit::SaveEnabled(m_title->GetValue()));
}

void SNEditorFrame::OnSaveClick(wxCommandEvent&)
{
    // Tested again because the title may have been emptied since the last UI update.
    if (m_title && snedit::SaveEnabled(m_title->GetValue()))
        Save();
}

void SNEditorFrame::OnCloseClick(wxCommandEvent&)
{
    Destroy();
}

int SNEditorFrame::PreviewLeastHeight(const wxWindow* preview) const
{
    constexpr int kLines = 4;
    // The larger of two needs: at a scale of 1 with 16 pixels of margin, a character height of 20
    // gives 96, while 15 gives 76 and the 80 wins.
    return std::max(int(std::lround(80 * GetMainFrameScaleFactor())), kLines * preview->GetCharHeight() + FromDIP(16));
}

wxBoxSizer* SNEditorFrame::CreatePanelAndTitle(wxWindowID panelId, wxWindowID titleId)
{
    const UiTheme& theme = GetUiTheme();
    m_panel = new wxPanel(this, panelId, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxTAB_TRAVERSAL, "panel");
    m_panel->SetExtraStyle(0);
    m_panel->SetBackgroundColour(ToWx(theme.WindowBackground));
    m_panel->SetForegroundColour(ToWx(theme.Text));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(frameSizer);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_panel->SetSizer(sizer);
    sizer->Add(5, 5, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    auto* titleGroup = new wxStaticBoxSizer(
        new wxStaticBox(m_panel, wxID_ANY, _("Title"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxHORIZONTAL);
    sizer->Add(titleGroup, 0, wxEXPAND | wxALL, 10);
    m_title = new wxTextCtrl(titleGroup->GetStaticBox(), titleId, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "text");
    titleGroup->Add(m_title, 1, wxALL | wxALIGN_CENTER_VERTICAL, 15);
    return sizer;
}
