#pragma once

// The "Advanced" page: other keyboard layouts in searches, the history
// list's order and row limits, focus and titles, the duplicate check, data
// the program copies itself, the default action, the web-search address,
// the privacy marker of other programs, and delays and limits for
// troubleshooting.

#include "options/OptionPage.h"

#include <map>
#include <optional>

class FluentComboBox;
class FluentSettingsCard;
class FluentToggle;
class wxTextCtrl;

class COPAdvanced : public OptionPage
{
public:
    COPAdvanced(wxWindow* parent, wxWindowID id, OptionsHost& host);
    void Save() override;
    void UndoSave() override;

    FluentToggle* Toggle(const wxString& name) const;
    wxTextCtrl* Field(const wxString& name) const;
    FluentComboBox* CaptureChoice() const { return m_capture; }

private:
    void CreateControls();
    void MyInit();
    void AddNumberRow(FluentSettingsCard* card, const wxString& label, const wxString& name,
                      const wxString& description);
    FluentToggle* AddToggle(FluentSettingsCard* card, const wxString& label, const wxString& name,
                            const wxString& description);
    bool ToggleChanged(const wxString& name);
    void SaveToggle(const wxString& name, bool& option);
    bool ChangedNumber(const wxString& name, int64_t& value);
    void RememberValues();

    std::map<wxString, wxTextCtrl*> m_fields;
    std::map<wxString, FluentToggle*> m_toggles;
    std::map<wxString, wxString> m_texts;
    std::map<wxString, bool> m_values;
    FluentComboBox* m_capture = nullptr;
    int m_choice = -1;
    // Before the last Save, until the OK went through: the values it
    // compared with, and what it applied to the running program.
    struct BeforeSave
    {
        std::map<wxString, wxString> texts;
        std::map<wxString, bool> values;
        int choice = -1;
        int64_t titleLength = 0;
        bool order = false;
        bool less = false;
        bool more = false;
        bool duplicates = false;
    };
    std::optional<BeforeSave> m_beforeSave;
};
