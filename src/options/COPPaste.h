#pragma once

// The "Paste options" page: the paste keystroke, putting the clipboard back
// after a paste, and the compatibility delay of the paste sequence.

#include "options/OptionPage.h"

class FluentToggle;
class wxSlider;
class wxStaticText;

class COPPaste : public OptionPage
{
public:
    COPPaste(wxWindow* parent, wxWindowID id, OptionsHost& host);
    void Save() override;

    FluentToggle* CtrlV() const { return m_ctrlV; }
    FluentToggle* Restore() const { return m_restore; }
    wxSlider* Delay() const { return m_delay; }
    wxStaticText* DelayLabel() const { return m_delayLabel; }
    // What a slider move does (also bound to the slider).
    void OnDelaySlider();
    void OnShown() override;

private:
    void CreateControls();

    FluentToggle* m_ctrlV = nullptr;
    FluentToggle* m_restore = nullptr;
    wxSlider* m_delay = nullptr;
    wxStaticText* m_delayLabel = nullptr;
    int64_t m_delayMs = 0;
};
