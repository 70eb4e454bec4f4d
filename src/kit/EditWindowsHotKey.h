#pragma once

// The small modal dialog in which the user presses the new hotkey of one
// action. While it runs, the program's own hotkeys and taps do nothing and
// modifier taps are captured for its field; while the field has the
// keyboard the program's grabs are let go, so that it gets those
// combinations too, and another action's hotkey is named.

#include "core/hotkeys/HotkeyModel.h"

#include <wx/dialog.h>

class CMyHotKeyCtrl;
class MyHotKeyControlWrapper;
class wxButton;
class wxCheckBox;
class wxConfigBase;
class wxStaticText;

class EditHotkeyDialog : public wxDialog
{
public:
    // `apply`: register and store the new hotkey on OK (the dialog stays
    // open when that is refused); otherwise only `list` changes.
    EditHotkeyDialog(wxWindow* parent, CHotkeList& list, int action, const wxString& description, bool apply,
                     MyHotKeyControlWrapper& wrapper, wxConfigBase& config);
    ~EditHotkeyDialog() override; // ends capturing

    CMyHotKeyCtrl* Field() const { return m_field; }
    wxCheckBox* WinBox() const { return m_win; }
    wxButton* DeleteButton() const { return m_delete; }
    wxStaticText* Instruction() const { return m_instruction; }
    // Names the other action that has the field's combination; hidden when none does.
    wxStaticText* Conflict() const { return m_conflict; }

private:
    void SyncWinBox();
    void ShowConflict();
    // The program's grabs are let go while the field takes keys.
    void FollowFocus();
    void OnOk(wxCommandEvent& event);

    CHotkeList& m_list;
    int m_action;
    bool m_apply;
    MyHotKeyControlWrapper& m_wrapper;
    wxConfigBase& m_config;
    WindowsHotKey m_initial;
    CMyHotKeyCtrl* m_field = nullptr;
    wxCheckBox* m_win = nullptr;
    wxButton* m_delete = nullptr;
    wxStaticText* m_instruction = nullptr;
    wxStaticText* m_conflict = nullptr;
};

// True when the user confirmed a changed hotkey; it is then in `list`.
bool EditWindowsHotKey(wxWindow* parent, CHotkeList& list, int action, const wxString& description, bool apply,
                       MyHotKeyControlWrapper& wrapper, wxConfigBase& config);
