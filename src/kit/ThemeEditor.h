#pragma once

// The theme editor: a user theme's name, light or dark appearance and its 23
// colour roles, with a painted preview and a contrast warning. Ends with
// wxID_OK ("Save and apply", after the name check) or wxID_CANCEL; the owner
// then reads the edited copy.

#include "core/theme/UiTheme.h"

#include <wx/dialog.h>

#include <vector>

class ThemePreview;
class wxChoice;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxStaticText;
class wxTextCtrl;

class ThemeEditor : public wxDialog
{
public:
    // Edits a copy of `theme`; its name must be unique in `themes`, which
    // must outlive the editor.
    ThemeEditor(wxWindow* parent, const UserUiTheme& theme, const std::vector<UserUiTheme>& themes);
    ~ThemeEditor() override;

    const UserUiTheme& GetTheme() const { return m_theme; }

    // For tests and the owner: the controls by role order.
    wxTextCtrl* GetNameField() const { return m_name; }
    wxChoice* GetAppearanceChoice() const { return m_appearance; }
    wxStaticText* GetWarningLabel() const { return m_warning; }
    ThemePreview* GetPreview() const { return m_preview; }
    const std::vector<wxColourPickerCtrl*>& GetPickers() const { return m_pickers; }

    // The effects of the editor's controls.
    void SetRoleColour(size_t role, const wxColour& colour);
    void ResetRole(size_t role);
    void ResetAll();
    void SetDark(bool dark);
    void UpdateContrastWarning();
    // The name check; ends the editor with wxID_OK when the name is good.
    void OnSave();

private:
    UserUiTheme m_theme;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_appearance = nullptr;
    wxStaticText* m_warning = nullptr;
    ThemePreview* m_preview = nullptr;
    std::vector<wxColourPickerCtrl*> m_pickers;
    const std::vector<UserUiTheme>* m_themes;
};
