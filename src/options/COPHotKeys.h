#pragma once

// The "Hotkeys" page: the global hotkeys of the thirteen actions (edited
// on a copy of the stored list and registered at OK before any page
// saves), quick copy, the paste menu, the list shortcuts and Smart Capture.

#include "core/hotkeys/HotkeyModel.h"
#include "options/OptionPage.h"

#include <wx/bmpbndl.h>

#include <map>
#include <optional>

class FluentComboBox;
class FluentSettingsCard;
class FluentToggle;
class wxButton;
class wxTextCtrl;

class COPHotKeys : public OptionPage
{
public:
    COPHotKeys(wxWindow* parent, wxWindowID id, OptionsHost& host);

    // Registers and stores the edited list when it differs from the
    // committed one; false (the user was told) keeps the dialog open.
    bool Veto() override;
    void Save() override;
    void UndoSave() override;
    void ScaleChanged() override;

    wxButton* HotkeyButton(int action) const;
    FluentToggle* Toggle(const wxString& name) const;
    wxTextCtrl* MenuCount() const { return m_menuCount; }
    wxTextCtrl* ShortcutList() const { return m_shortcutList; }
    FluentComboBox* SnippetsMode() const { return m_snippetsMode; }
    FluentComboBox* ShowPosition() const { return m_showPosition; }
    const CHotkeList& Edited() const { return m_edited; }
    // What a confirmed edit does: the action's entry of the edited list and its button.
    void SetEditedHotkey(int action, const WindowsHotKey& hotkey);

private:
    void CreateControls();
    void MyInit();
    // The keyboard on the hotkey buttons, beside their text at the scale.
    wxBitmapBundle KeyboardPicture() const;
    void AddHotkey(FluentSettingsCard* card, int action, const wxString& label, const wxString& description);
    void Relabel(int action);
    // Puts the lists' numbers and labels back as the live options say.
    void UndoRowLook();
    FluentToggle* AddToggle(FluentSettingsCard* card, const wxString& label, const char* name);

    CHotkeList m_committed;
    // Registered before the last OK registered the edited list.
    std::optional<CHotkeList> m_committedBefore;
    // How the lists number and label their rows.
    struct RowLook
    {
        bool historyNumbers = false;
        bool snippetNumbers = false;
        wxString keys;
        bool labelsRight = false;
        bool labelsWithCtrl = false;
        bool operator==(const RowLook&) const = default;
    };
    // What the last Save applied to the lists, until the OK went through.
    std::optional<RowLook> m_rowsApplied;
    CHotkeList m_edited;
    std::map<int, wxButton*> m_buttons;
    std::map<wxString, FluentToggle*> m_toggles;
    wxTextCtrl* m_menuCount = nullptr;
    wxTextCtrl* m_shortcutList = nullptr;
    FluentComboBox* m_snippetsMode = nullptr;
    FluentComboBox* m_showPosition = nullptr;
};
