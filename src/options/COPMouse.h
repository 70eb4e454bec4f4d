#pragma once

// The "Mouse" page under "Hotkeys": calling the main window up by holding
// a mouse button or by moving the pointer into a screen corner.

#include "options/OptionPage.h"

#include <array>
#include <optional>
#include <utility>

class FluentComboBox;
class FluentToggle;
class wxSlider;
class wxStaticText;

class COPMouse : public OptionPage
{
public:
    COPMouse(wxWindow* parent, wxWindowID id, OptionsHost& host);
    void Save() override;
    void UndoSave() override;

    FluentComboBox* Mode() const { return m_mode; }
    wxSlider* Delay() const { return m_delay; }
    wxStaticText* DelayLabel() const { return m_delayLabel; }
    FluentToggle* SendKeyUp() const { return m_keyUp; }
    FluentToggle* Corner(int i) const { return m_corners[size_t(i)]; }
    // What a slider move does (also bound to the slider).
    void UpdateDelayLabel();
    void OnShown() override;

private:
    void CreateControls();
    void MyInit();

    FluentComboBox* m_mode = nullptr;
    wxSlider* m_delay = nullptr;
    wxStaticText* m_delayLabel = nullptr;
    FluentToggle* m_keyUp = nullptr;
    std::array<FluentToggle*, 4> m_corners{};
    int m_remembered = 0;
    bool m_storedModeUnknown = false;
    // Before the last Save, until the OK went through.
    std::optional<std::pair<int, bool>> m_beforeSave;
};
