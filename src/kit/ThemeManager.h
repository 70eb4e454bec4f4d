#pragma once

// The theme manager: the built-in entries System, Light and Dark and the
// user themes; creates a theme from the selected entry, edits or deletes a
// user theme. Works on a copy of the list; touches neither the configuration
// nor the running program's theme.

#include "core/theme/UiTheme.h"

#include <wx/dialog.h>

#include <vector>

class wxListBox;
class ThemeEditor;

class ThemeManager : public wxDialog
{
public:
    ThemeManager(wxWindow* parent, const std::vector<UserUiTheme>& themes, int builtinSelection,
                 const wxString& selectedId);
    ~ThemeManager() override;

    const std::vector<UserUiTheme>& GetThemes() const { return m_themes; }
    const wxString& GetSelectedId() const { return m_selectedId; }
    bool SelectionChanged() const { return m_selectionChanged; }
    bool Apply() const { return m_apply; }
    wxListBox* GetList() const { return m_list; }

    void FillList(const wxString& id, int builtin);
    int SelectedUserThemeIndex() const;

    // The three commands. Create and Edit run the editor modally and end the
    // manager with OK when it is saved; Delete asks first.
    void CreateFromSelected();
    void EditSelected();
    void DeleteSelected();

    // The theme that Create starts the editor with, for list entry `selection`.
    UserUiTheme NewThemeFrom(int selection) const;

private:
    void Finish(const UserUiTheme& saved);

    std::vector<UserUiTheme> m_themes;
    wxString m_selectedId;
    bool m_selectionChanged = false;
    bool m_apply = false;
    wxListBox* m_list = nullptr;
};

// Runs the manager modally on a copy of `themes`. On OK the list, the chosen
// id and the two flags are handed back and the result is true; otherwise
// nothing changes.
bool ShowThemeManager(wxWindow* parent, std::vector<UserUiTheme>& themes, int builtinSelection,
                      const wxString& selectedId, wxString& chosenId, bool& selectionChanged, bool& apply);
