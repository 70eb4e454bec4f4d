#pragma once

// The "General" page: where the main window opens, the tray icon, starting
// hidden, what the close box does, starting at login (an XDG autostart
// entry), the update check and the capture sound.

#include "options/OptionPage.h"

#include <optional>
#include <vector>

class FluentComboBox;
class FluentIconButton;
class FluentToggle;
class wxStaticText;

class COPGeneral : public OptionPage
{
public:
    COPGeneral(wxWindow* parent, wxWindowID id, OptionsHost& host);
    void Save() override;
    void UndoSave() override;

    FluentToggle* Toggle(const wxString& name) const;
    FluentComboBox* SoundList() const { return m_sounds; }
    FluentIconButton* PlayButton() const { return m_play; }
    // The line under the sound row that says why nothing plays.
    wxStaticText* SoundNote() const { return m_soundNote; }
    void PlaySelected();

private:
    void CreateControls();
    void MyInit();
    void UpdateSoundControls();
    // A word beside the sound box, or none when `note` is empty.
    void ShowSoundNote(const wxString& note);
    std::vector<wxString> AutostartCommand() const;

    std::vector<FluentToggle*> m_toggles;
    FluentComboBox* m_sounds = nullptr;
    FluentIconButton* m_play = nullptr;
    wxStaticText* m_soundNote = nullptr;
    std::vector<wxString> m_soundFiles;
    // What is in force on the running program.
    struct Applied
    {
        bool tray = true;
        bool autostart = false;
        bool sound = false;
        wxString soundFile;
    };
    Applied Current() const;
    bool m_initialTray = true;
    bool m_initialAutostart = false;
    bool m_initialSound = false;
    wxString m_initialSoundFile;
    // Before the last Save, until the OK went through.
    std::optional<Applied> m_beforeSave;
};
