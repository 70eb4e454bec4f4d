/*
 * Edits the hotkey of one action in a modal dialog and writes it to the caller's list only when OK
 * finds it changed. Text events of the field drive the Super box and the conflict line; focus and
 * activation events decide whether the program's grabs are suspended. The wrapper belongs to the
 * caller, so the constructor hands it the field and the destructor restores the grabs and resets
 * it. Leaving by Cancel touches neither the list nor the configuration.
 */
#include "kit/EditWindowsHotKey.h"

#include "core/util/Version.h"
#include "core/hotkeys/MyHotKeyControlWrapper.h"
#include "platform/KeyCodes.h"
#include "kit/CMyHotKeyCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace keys = platform::keys;

namespace {

wxString ConflictText(int action)
{
    return wxString::Format(_("Already used by another hotkey: %s"), HotkeyActionName(action));
}

} // namespace

// The list, wrapper and configuration are kept as references and must outlive the dialog. The
// initial hotkey is a copy, taken before any edit, against which OnOk compares.
EditHotkeyDialog::EditHotkeyDialog(wxWindow* parent, CHotkeList& list, int action, const wxString& description,
                                   bool apply, MyHotKeyControlWrapper& wrapper, wxConfigBase& config)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(AppDisplayName()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_list(list),
      m_action(action),
      m_apply(apply),
      m_wrapper(wrapper),
      m_config(config),
      m_initial(GetHotkey(list, action))
{
    const int margin = FromDIP(12);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(CreateTextSizer(description), 0, wxEXPAND | wxALL, margin);
    m_instruction = new wxStaticText(
        this, wxID_ANY,
        _("Press a key combination, or tap Ctrl, Shift or Alt twice or three times.\n"
          "You can hold one of these modifiers while tapping another."));
    top->Add(m_instruction, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    m_win = new wxCheckBox(this, wxID_ANY, _("Super+"));
    top->Add(m_win, 0, wxLEFT | wxRIGHT | wxBOTTOM, margin);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_field = new CMyHotKeyCtrl(this, m_initial);
    m_field->SetMinSize(wxSize(FromDIP(250), -1));
    row->Add(m_field, 1, wxALIGN_CENTER_VERTICAL);
    m_delete = new wxButton(this, wxID_ANY, _("&Delete"));
    row->Add(m_delete, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(8));
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    m_conflict = new wxStaticText(this, wxID_ANY, wxString());
    top->Add(m_conflict, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);

    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    // Hidden before the sizer is fitted, so the first size holds no gap for an empty line;
    // ShowConflict grows the window when there is a name to show.
    m_conflict->Hide();
    SetSizerAndFit(top);
    Centre();

    // A tap hotkey cannot be combined with the box, so for one it starts unticked and disabled.
    m_win->SetValue(!m_initial.IsTap() && (m_initial.modifiers & keys::ModWin));
    m_win->Enable(!m_initial.IsTap());
    m_field->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        SyncWinBox();
        ShowConflict();
        e.Skip();
    });
    // The focus has moved only once the event is handled.
    m_field->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        CallAfter(&EditHotkeyDialog::FollowFocus);
        e.Skip();
    });
    m_field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        CallAfter(&EditHotkeyDialog::FollowFocus);
        e.Skip();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        CallAfter(&EditHotkeyDialog::FollowFocus);
        e.Skip();
    });
    m_win->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The focus goes back to the field so that the next key press is captured there instead of
        // toggling the box.
        m_field->SetWinModifier(m_win->GetValue());
        m_field->SetFocus();
    });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // SetValue sends no checkbox event, so the field's modifier has to be cleared separately
        // on the next line.
        m_win->SetValue(false);
        m_field->SetWinModifier(false);
        m_field->Clear();
        m_field->SetFocus();
    });
    Bind(wxEVT_BUTTON, &EditHotkeyDialog::OnOk, this, wxID_OK);

    // From here on nothing the user presses reaches the program's hotkeys.
    m_wrapper.SetCaptureControl(m_field);
    if (!m_wrapper.EnsureRawKeys()) {
        m_instruction->Hide(); // taps cannot be captured
        Layout();
    }
    m_field->SetFocus();
    // An equal start and end selects nothing and puts the caret behind the shown combination.
    m_field->SetSelection(m_field->GetLastPosition(), m_field->GetLastPosition());
    // A conflict that exists before the first edit is named at once, without waiting for a text
    // event.
    ShowConflict();
}

EditHotkeyDialog::~EditHotkeyDialog()
{
    // The child windows are destroyed only in the base destructor, so the field still exists while
    // the wrapper is reset.
    m_wrapper.SuspendGrabs(false);
    m_wrapper.Reset();
}

void EditHotkeyDialog::FollowFocus()
{
    // Asks the field for its present state rather than going by the event that led here, so
    // several queued calls all settle on the same result.
    m_wrapper.SuspendGrabs(m_field->IsCapturingTaps());
}

void EditHotkeyDialog::ShowConflict()
{
    // Zero stands for no other holder. This dialog's own action is passed along because its hotkey
    // is no conflict with itself.
    const int other = ActionHoldingHotkey(m_list, m_field->GetHotkey(), m_action);
    const wxString text = other ? ConflictText(other) : wxString();
    // Leaves early when label and visibility are already right, for example an empty text on a
    // hidden line, which spares a new layout at each key press.
    if (text == m_conflict->GetLabel() && m_conflict->IsShown() == !text.empty())
        return;
    m_conflict->SetLabel(text);
    m_conflict->Show(!text.empty());
    // Grows to show the name; does not shrink while the user types.
    wxSize size = GetSize();
    // Takes the larger value in each direction: a window of 400 by 200 whose contents need 380 by
    // 230 becomes 400 by 230.
    size.IncTo(GetSizer()->ComputeFittingWindowSize(this));
    SetSize(size);
    Layout();
}

void EditHotkeyDialog::SyncWinBox()
{
    bool tap = m_field->GetHotkey().IsTap();
    if (tap)
        m_win->SetValue(false);
    m_win->Enable(!tap);
}

void EditHotkeyDialog::OnOk(wxCommandEvent&)
{
    // Registering compares with what the program holds: all of it, again.
    m_wrapper.SuspendGrabs(false);
    const WindowsHotKey chosen = m_field->GetHotkey();
    // An unchanged hotkey ends as Cancel, so the caller gets false and nothing is registered or
    // saved.
    if (chosen == m_initial) {
        EndModal(wxID_CANCEL);
        return;
    }
    if (m_apply) {
        // Works on the stored list, not on the caller's, which may differ from it. On success the
        // caller's list is replaced as a whole, not only at this action.
        const CHotkeList stored = LoadHotkeyList(m_config);
        CHotkeList changed = stored;
        SetHotkey(changed, m_action, chosen);
        // Registered before it is saved: a refused hotkey leaves the configuration and the
        // caller's list as they were.
        if (!m_wrapper.Configure(changed, false, stored))
            return; // reported; the user picks another one
        SaveHotkeyList(m_config, changed);
        m_list = changed;
    } else {
        // Only the caller's list changes here; nothing is registered or saved.
        SetHotkey(m_list, m_action, chosen);
    }
    EndModal(wxID_OK);
}

bool EditWindowsHotKey(wxWindow* parent, CHotkeList& list, int action, const wxString& description, bool apply,
                       MyHotKeyControlWrapper& wrapper, wxConfigBase& config)
{
    // Lives on the stack, so its destructor gives the wrapper back on return, whichever button
    // closed it.
    EditHotkeyDialog dialog(parent, list, action, description, apply, wrapper, config);
    return dialog.ShowModal() == wxID_OK;
}
