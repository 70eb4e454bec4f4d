#pragma once

// The "Clip preview" page under "Interface": when the clip preview popup
// shows and how large it is.

#include "options/OptionPage.h"

#include <map>
#include <optional>

class FluentSettingsCard;
class FluentToggle;
class wxSpinCtrl;

class COPPreviewTooltip : public OptionPage
{
public:
    COPPreviewTooltip(wxWindow* parent, wxWindowID id, OptionsHost& host);
    void Save() override;
    void UndoSave() override;

    FluentToggle* Toggle(const wxString& name) const;
    wxSpinCtrl* Width() const { return m_width; }
    wxSpinCtrl* Lines() const { return m_lines; }
    wxSpinCtrl* ImageWidth() const { return m_imageWidth; }
    // The width and height rows follow the fixed-size toggle.
    void UpdateSizeControls();

private:
    wxSpinCtrl* AddSpin(FluentSettingsCard* card, const wxString& label, const char* key);

    std::map<wxString, FluentToggle*> m_toggles;
    std::map<wxString, bool> m_remembered;
    wxSpinCtrl* m_width = nullptr;
    wxSpinCtrl* m_lines = nullptr;
    wxSpinCtrl* m_imageWidth = nullptr;
    wxWindow* m_widthRow = nullptr;
    wxWindow* m_linesRow = nullptr;
    int m_widthValue = 0, m_linesValue = 0, m_imageWidthValue = 0;
    // The values the last Save compared with, until the OK went through.
    struct Compared
    {
        std::map<wxString, bool> toggles;
        int width = 0, lines = 0, imageWidth = 0;
    };
    std::optional<Compared> m_beforeSave;
};
