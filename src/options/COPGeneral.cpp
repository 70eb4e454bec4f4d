/*
 * Runs the page with the program-wide switches and the choice of the capture sound. The toggles
 * are created from the table kToggles and found again by name, so MyInit and Save share the names
 * used there. The m_initial members hold what is currently in effect; Save compares the controls
 * with them, acts only on differences and then moves them on. Before that it takes a snapshot,
 * from which UndoSave reverses the tray icon, the autostart entry and the sound. The sound
 * controls are kept in step by UpdateSoundControls, and trouble with playing appears in a note
 * beneath them.
 */
#include "options/COPGeneral.h"

#include "core/options/LiveOptions.h"
#include "core/util/Version.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionRules.h"
#include "core/program/ShellHelpers.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"
#include "platform/EventSound.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// One toggle of the page, as laid out by CreateControls.
struct ToggleRow
{
    // Number of the card, 1 to 3, used directly as an index into cards.
    int card;
    int id;
    // Only marked for translation here; CreateControls looks the text up when the language is
    // known.
    const char* label;
    // The window name, by which Toggle finds the control. It is not translated.
    const char* name;
};

// The order of the rows is the order on each card. A name changed here must also be changed where
// Toggle is called with it.
const ToggleRow kToggles[] = {
    {1, 10003, wxTRANSLATE("&Open in the center of the active monitor (otherwise, remember the position)"),
     "ShowAtActiveMonitor"},
    {1, 10004, wxTRANSLATE("&Display icon in the system tray"), "ShowIconInSystray"},
    {1, 10005, wxTRANSLATE("&Minimize to the system tray on startup"), "MinimizeOnRun"},
    {1, 10006, wxTRANSLATE("Minimize to the system tray instead of &closing "), "MinimizeOnClose"},
    {2, 10007, wxTRANSLATE("&Run at login"), "RunOnStartup"},
    {2, 10008, wxTRANSLATE("Automatically check for &updates (every 10 days at start, daily while running)"), "AutomaticUpdates"},
    {3, 10009, wxTRANSLATE("Play sound:"), "PlaySound"},
};

} // namespace

COPGeneral::COPGeneral(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    CreateControls();
}

// Finds a toggle by its window name and returns null for a name that is not there. The callers use
// the result directly, so they may only pass names from kToggles.
FluentToggle* COPGeneral::Toggle(const wxString& name) const
{
    for (FluentToggle* t : m_toggles)
        if (t->GetName() == name)
            return t;
    return nullptr;
}

void COPGeneral::CreateControls()
{
    // Four slots, so that card numbers 1 to 3 need no conversion; slot 0 stays null.
    FluentSettingsCard* cards[4] = {};
    for (int c = 1; c <= 3; ++c)
        cards[c] = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    for (const ToggleRow& row : kToggles)
        m_toggles.push_back(SettingsUi::AddToggle(cards[row.card], row.id, wxGetTranslation(row.label), row.name));

    // Added after the toggles, so the row with the sound list and the play button comes below
    // "Play sound:" on the third card.
    FluentSettingsCard* card = cards[3];
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    card->GetSizer()->Add(line, 0, wxEXPAND | wxALL, FromDIPScaled(card, 16));
    m_sounds = new FluentComboBox(card, 10010, wxArrayString());
    m_sounds->SetName(_("Play sound:"));
    m_sounds->SetAccessibleName(_("Play sound:"));
    m_sounds->SetMinSize(wxSize(FromDIPScaled(card, 180), -1));
    line->Add(m_sounds, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIPScaled(card, 8));
    m_play = new FluentIconButton(card, 10011,
                                  FluentIcons::Get(FLUENT_PLAY_16_REGULAR, ToWx(GetUiTheme().SecondaryText),
                                                   wxSize(16, 16)),
                                  wxString());
    m_play->SetName(_("Play sound:"));
    m_play->SetToolTip(_("Play sound:"));
    line->Add(m_play, 0, wxALIGN_CENTER_VERTICAL);
    // Its text changes, so it is a plain text, not a wrapping label.
    m_soundNote = new wxStaticText(card, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "SoundNote");
    m_soundNote->SetForegroundColour(ToWx(GetUiTheme().SecondaryText));
    card->GetSizer()->Add(m_soundNote, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIPScaled(card, 16));
    // Hidden until ShowSoundNote has something to say, so that it takes no room on the card.
    m_soundNote->Hide();
    // The spacers go in last, to close each card below everything else, including the sound row
    // and its note.
    for (int c = 1; c <= 3; ++c)
        optionrows::AddScaledSpacer(cards[c]);

    // Both the toggle and the selection decide which sound controls can be used, so a change of
    // either works the state out again.
    Toggle("PlaySound")->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateSoundControls(); });
    m_sounds->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { UpdateSoundControls(); });
    m_play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PlaySelected(); });

    MyInit();
    Layout();
    FitInside();
}

// Builds the command in one place for both the query and the change: IsAutorunEnabled has to be
// asked about the same command that SetAutorun is given.
std::vector<wxString> COPGeneral::AutostartCommand() const
{
    return options::AutostartCommand(m_host.ProgramFile(), m_host.Portable());
}

// Loads the controls and sets the m_initial members that Save will compare with. Two toggles take
// their value from the live options instead, and Save compares those with the live options too.
void COPGeneral::MyInit()
{
    const wxConfigBase& config = m_host.Config();
    const LiveOptions& live = m_host.Live();
    Toggle("ShowAtActiveMonitor")->SetValue(live.ShowAtActiveMonitor);
    m_initialTray = options::ReadBool(config, "/Options/ShowIconInSystray");
    Toggle("ShowIconInSystray")->SetValue(m_initialTray);
    Toggle("MinimizeOnRun")->SetValue(options::ReadBool(config, "/Options/MinimizeOnRun"));
    Toggle("MinimizeOnClose")->SetValue(live.MinimizeOnClose);
    // The autostart state is asked of the system rather than read from the configuration, so the
    // toggle also follows a change made outside the program.
    m_initialAutostart = IsAutorunEnabled(AppDisplayName(), AutostartCommand());
    Toggle("RunOnStartup")->SetValue(m_initialAutostart);
    Toggle("AutomaticUpdates")->SetValue(options::ReadBool(config, "/updates/CCheckForUpdates"));
    m_initialSound = options::ReadBool(config, "/Options/PlaySound");
    Toggle("PlaySound")->SetValue(m_initialSound);

    const wxString folder = m_host.ProgramFolder() + "sounds" + wxFILE_SEP_PATH;
    if (wxDir::Exists(folder)) {
        wxDir dir(folder);
        wxString name;
        // Collects bare file names without their folder, hidden files included; PlaySelected puts
        // the folder in front again. wxDir promises no particular order.
        for (bool more = dir.GetFirst(&name, "*.wav", wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
            m_soundFiles.push_back(name);
    }
    for (const wxString& f : m_soundFiles)
        m_sounds->Append(f);
    m_sounds->ApplyStyle(GetInterfaceFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    m_initialSoundFile = options::ReadString(config, "/Options/PlaySoundFile");
    // The index refers to m_soundFiles and fits the combo box because both have the same order. If
    // the stored file is not found, nothing is selected, and Save then leaves the stored name
    // alone.
    const int index = options::SoundEntryIndex(m_soundFiles, m_initialSoundFile);
    if (index >= 0)
        m_sounds->SetSelection(index);
    UpdateSoundControls();
    // Once the page is laid out, so the note wraps to the row's width.
    if (m_soundFiles.empty())
        CallAfter([this, folder] {
            // This runs after MyInit has returned, which is why folder is captured by value.
            ShowSoundNote(wxString::Format(_("No sound can be played: there is no .wav file in %s."), folder));
        });
}

// Enables the list and the play button from three facts: whether sound is switched on, how many
// files were found and whether one is selected.
void COPGeneral::UpdateSoundControls()
{
    const auto state = options::SoundControlState(Toggle("PlaySound")->GetValue(), m_soundFiles.size(),
                                                  m_sounds->GetSelection() != wxNOT_FOUND);
    m_sounds->Enable(state.comboEnabled);
    m_play->Enable(state.playEnabled);
}

// Plays the selected file as a test and reports the outcome beneath the row.
void COPGeneral::PlaySelected()
{
    const int sel = m_sounds->GetSelection();
    if (sel == wxNOT_FOUND)
        return;
    const wxString path = m_host.ProgramFolder() + "sounds" + wxFILE_SEP_PATH + m_sounds->GetString(sel);
    const auto result = platform::sound::PlayFile(std::string(path.utf8_str().data()));
    // Stays empty when the sound started, which makes ShowSoundNote remove the message of an
    // earlier attempt.
    wxString note;
    switch (result) {
    case platform::sound::PlayResult::Started:
        break;
    case platform::sound::PlayResult::NoDevice:
        note = _("No sound device is available: the desktop's sound service did not answer.");
        break;
    case platform::sound::PlayResult::Disabled:
        note = _("Event sounds are switched off in the desktop's sound settings.");
        break;
    case platform::sound::PlayResult::MissingFile:
        note = _("The sound file cannot be read.");
        break;
    case platform::sound::PlayResult::Failed:
        note = _("The sound could not be played.");
        break;
    }
    ShowSoundNote(note);
}

// Shows a message below the sound row, or hides the line when the text is empty, and lays the page
// out again for the new height.
void COPGeneral::ShowSoundNote(const wxString& note)
{
    m_soundNote->SetLabel(note);
    // Wrap puts line breaks into the label as it stands, so the text must be set first. The width
    // is that of the sound list but at least 240 scaled units: at a scale of one, a list 180 wide
    // gives 240 and one 300 wide gives 300.
    m_soundNote->Wrap(std::max(FromDIPScaled(this, 240), m_sounds->GetSize().x));
    m_soundNote->Show(!note.empty());
    // The remembered size belongs to the former text; dropping it makes Layout measure the wrapped
    // one.
    m_soundNote->InvalidateBestSize();
    Layout();
    FitInside();
}

// The values that Save can change and UndoSave can restore. They are assigned by position, so
// their order has to match the fields of Applied.
COPGeneral::Applied COPGeneral::Current() const
{
    return {m_initialTray, m_initialAutostart, m_initialSound, m_initialSoundFile};
}

void COPGeneral::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    // Taken before the first change, since the m_initial members are overwritten one by one below.
    m_beforeSave = Current();

    const bool atMonitor = Toggle("ShowAtActiveMonitor")->GetValue();
    if (atMonitor != live.ShowAtActiveMonitor) {
        live.ShowAtActiveMonitor = atMonitor;
        options::WriteIfDifferent(config, "/Options/ShowAtActiveMonitor", atMonitor);
    }
    const bool tray = Toggle("ShowIconInSystray")->GetValue();
    // The icon is touched only on a real change, and the new state is remembered so that another
    // Save does not set it again.
    if (tray != m_initialTray) {
        m_host.SetTrayIcon(tray);
        options::WriteIfDifferent(config, "/Options/ShowIconInSystray", tray);
        m_initialTray = tray;
    }
    options::WriteIfDifferent(config, "/Options/MinimizeOnRun", Toggle("MinimizeOnRun")->GetValue());
    const bool onClose = Toggle("MinimizeOnClose")->GetValue();
    if (onClose != live.MinimizeOnClose) {
        live.MinimizeOnClose = onClose;
        options::WriteIfDifferent(config, "/Options/MinimizeOnClose", onClose);
    }
    const bool autostart = Toggle("RunOnStartup")->GetValue();
    // There is no configuration key for this one: the autostart entry itself is the stored state,
    // so UndoSave has to reverse it explicitly.
    if (autostart != m_initialAutostart) {
        SetAutorun(autostart, AppDisplayName(), AutostartCommand());
        m_initialAutostart = autostart;
    }
    options::WriteIfDifferent(config, "/updates/CCheckForUpdates", Toggle("AutomaticUpdates")->GetValue());

    // Collects both sound changes, so that the capture sound is reloaded once, after the switch
    // and the file name have been written.
    bool soundChanged = false;
    const bool sound = Toggle("PlaySound")->GetValue();
    if (sound != m_initialSound) {
        options::WriteIfDifferent(config, "/Options/PlaySound", sound);
        m_initialSound = sound;
        soundChanged = true;
    }
    const int sel = m_sounds->GetSelection();
    // Without a selection the stored file name is kept, for instance when that file is missing
    // from the sounds folder.
    if (sel != wxNOT_FOUND && m_sounds->GetString(sel) != m_initialSoundFile) {
        m_initialSoundFile = m_sounds->GetString(sel);
        options::WriteIfDifferent(config, "/Options/PlaySoundFile", m_initialSoundFile);
        soundChanged = true;
    }
    if (soundChanged)
        m_host.ReloadCaptureSound();
}

// Reverses what the last Save applied outside the configuration. It does nothing without such a
// Save, and the snapshot is used up by the first call.
void COPGeneral::UndoSave()
{
    if (!m_beforeSave)
        return;
    const Applied before = *m_beforeSave;
    // Must be read before the members are set back below, or the comparisons that follow would
    // find no difference.
    const Applied now = Current();
    m_beforeSave.reset();
    m_initialTray = before.tray;
    m_initialAutostart = before.autostart;
    m_initialSound = before.sound;
    m_initialSoundFile = before.soundFile;
    // Only what that Save really changed is reversed. If it had switched the icon off, now.tray is
    // false and before.tray true, and the icon comes back; with equal values the host is not
    // called.
    if (now.tray != before.tray)
        m_host.SetTrayIcon(before.tray);
    if (now.autostart != before.autostart)
        SetAutorun(before.autostart, AppDisplayName(), AutostartCommand());
    // The settings are back already: the sound is read from them again.
    if (now.sound != before.sound || now.soundFile != before.soundFile)
        m_host.ReloadCaptureSound();
}
