/*
 * Builds a settings page for calling up the main window with a held mouse button or a screen
 * corner, and carries its values between controls, live options and the store. CreateControls
 * makes the controls and then has MyInit fill them, so the constructor leaves a filled page. Save
 * updates a live option and its stored value where the control differs, then has the host reload
 * the mouse activation. The delay passes through a coarse slider, so the page remembers which
 * slider position stands for the current delay. UndoSave puts that memory back to its state before
 * the last Save.
 */
#include "options/COPMouse.h"

#include "core/options/LiveOptions.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionRules.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsSlider.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/config.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <tuple>

COPMouse::COPMouse(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    CreateControls();
}

void COPMouse::CreateControls()
{
    FluentSettingsCard* card = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    const wxString modeLabel = _("Open Kestrivon when mouse button is held:");
    SettingsUi::Row modeRow = SettingsUi::AddRow(card, this, modeLabel, wxString());
    // The order of the entries is the stored number: None is 0, Middle 1, Right 2, Left 3, X1 4
    // and X2 5. MyInit and Save pass the index through unchanged, so a reordering would change the
    // meaning of saved settings.
    wxArrayString buttons;
    buttons.Add(_("None"));
    buttons.Add(_("Middle"));
    buttons.Add(_("Right"));
    buttons.Add(_("Left"));
    buttons.Add("X1");
    buttons.Add("X2");
    m_mode = new FluentComboBox(modeRow.row, 10008, buttons);
    // Stays in place when MyInit finds a live mode outside the list.
    m_mode->SetSelection(0);
    m_mode->SetMinSize(wxSize(FromDIPScaled(this, 160), -1));
    m_mode->SetName("MouseMode");
    m_mode->SetAccessibleName(modeLabel);
    modeRow.sizer->Add(m_mode, 0, wxALIGN_CENTER_VERTICAL);

    SettingsUi::Row delayRow = SettingsUi::AddRow(card, this, _("Delay:"), wxString());
    // The range of 0 to 10 counts slider steps, not milliseconds. MouseSliderFromDelay and
    // MouseDelayFromSlider convert between the two.
    m_delay = new wxSlider(delayRow.row, 10009, 0, 0, 10, wxDefaultPosition, wxSize(FromDIPScaled(this, 150), -1),
                           wxSL_HORIZONTAL, wxDefaultValidator, "MouseDelay");
    m_delay->SetMinSize(wxSize(FromDIPScaled(this, 150), -1));
    delayRow.sizer->Add(m_delay, 0, wxALIGN_CENTER_VERTICAL);
    m_delayLabel = new wxStaticText(delayRow.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                    "MouseDelayValue");
    // Reserves room for the value, so that the row need not shift while the number changes its
    // length.
    m_delayLabel->SetMinSize(wxSize(FromDIPScaled(this, 75), -1));
    delayRow.sizer->Add(m_delayLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIPScaled(this, 8));

    m_keyUp = SettingsUi::AddToggle(card, 10006, _("&Send key up event"), "MouseSendKeyUp");
    optionrows::AddScaledSpacer(card);

    FluentSettingsCard* corners =
        SettingsUi::AddCard(this, m_sizer, _("Open Kestrivon when the mouse pointer is in a corner of the screen"),
                            false);
    auto* grid = new wxGridSizer(2, 2, FromDIPScaled(this, 8), FromDIPScaled(this, 16));
    corners->GetSizer()->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIPScaled(this, 16));
    // wxTRANSLATE marks the texts for the catalogue and leaves them as they are; wxGetTranslation
    // looks them up in the loop. The order must match the corner arrays in MyInit and Save: index
    // 0 is Top Left, with control id 10010 and the key MouseCorner1.
    const char* labels[4] = {wxTRANSLATE("Top Left"), wxTRANSLATE("Top Right"), wxTRANSLATE("Bottom Left"),
                             wxTRANSLATE("Bottom Right")};
    for (int i = 0; i < 4; ++i) {
        auto* t = new FluentToggle(corners, 10010 + i, wxGetTranslation(labels[i]));
        t->SetFont(corners->GetFont());
        t->SetName(wxString::Format("MouseCorner%d", i + 1));
        grid->Add(t, 0, wxEXPAND);
        m_corners[size_t(i)] = t;
    }
    optionrows::AddScaledSpacer(corners);

    FluentSettingsCard* note = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    optionrows::AddCardDescription(
        note, this,
        _("These features may not work reliably in some applications. If you encounter problems, adjust the settings "
          "to find a combination that works for you. We recommend using the middle mouse button, X1, or X2."));
    optionrows::AddScaledSpacer(note);

    // Skip lets other handlers of the slider event run as well.
    m_delay->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        e.Skip();
        UpdateDelayLabel();
    });
    SettingsUi::FollowSliderValue(m_delay);
    // Comes after the last control is made, because MyInit uses the mode box, slider, label,
    // toggles and corners without checking the pointers.
    MyInit();
    Layout();
    FitInside();
}

void COPMouse::MyInit()
{
    const LiveOptions& live = m_host.Live();
    if (live.MouseMode >= 0 && live.MouseMode < int(m_mode->GetCount()))
        m_mode->SetSelection(live.MouseMode);
    // The program reads a mode it does not know as none; OK then stores that.
    const long stored = m_host.Config().ReadLong("/Options/MouseMode", 0);
    // With six entries, a stored 9 sets this flag. The box then shows None, which equals the live
    // mode, and without the flag Save would see no change and leave the 9 in the store.
    m_storedModeUnknown = stored < 0 || stored >= long(m_mode->GetCount());
    m_keyUp->SetValue(live.MouseSendKeyUp);
    // From here on m_remembered is the slider position that stands for live.MouseDelay, even if
    // that delay falls between two slider steps.
    m_remembered = options::MouseSliderFromDelay(live.MouseDelay);
    m_delay->SetValue(m_remembered);
    // Shows the live delay itself instead of converting the slider position back, which could give
    // a rounded number.
    m_delayLabel->SetLabel(wxString::Format(_("%d ms"), live.MouseDelay));
    const bool corners[4] = {live.MouseCorner1, live.MouseCorner2, live.MouseCorner3, live.MouseCorner4};
    for (int i = 0; i < 4; ++i)
        m_corners[size_t(i)]->SetValue(corners[i]);
}

void COPMouse::OnShown()
{
    SettingsUi::RedrawSliderHandle(m_delay);
}

// At the remembered position the label shows the exact live delay, elsewhere the delay of the
// slider step. Moving the slider away and back therefore brings the original number back, in line
// with Save, which leaves the delay alone at that position.
void COPMouse::UpdateDelayLabel()
{
    const int pos = m_delay->GetValue();
    const int ms = pos == m_remembered ? m_host.Live().MouseDelay : options::MouseDelayFromSlider(pos);
    m_delayLabel->SetLabel(wxString::Format(_("%d ms"), ms));
}

void COPMouse::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    // Taken before the code below changes either value, so UndoSave can return to what this Save
    // started from.
    m_beforeSave = std::make_pair(m_remembered, m_storedModeUnknown);
    const int mode = m_mode->GetSelection();
    // An unknown stored mode is replaced even if the selection equals the live mode. Without a
    // selection the mode stays as it is.
    if (mode != wxNOT_FOUND && (mode != live.MouseMode || m_storedModeUnknown)) {
        live.MouseMode = mode;
        options::WriteIfDifferent(config, "/Options/MouseMode", mode);
        m_storedModeUnknown = false;
    }
    if (m_keyUp->GetValue() != live.MouseSendKeyUp) {
        live.MouseSendKeyUp = m_keyUp->GetValue();
        options::WriteIfDifferent(config, "/Options/MouseSendKeyUp", live.MouseSendKeyUp);
    }
    const int pos = m_delay->GetValue();
    const int delay = options::MouseDelayFromSlider(pos);
    // An unmoved slider must not write, or a delay between two steps would be rounded by pressing
    // OK. If the page opened at position 3 and the slider still stands there, the delay is kept
    // whatever step 3 converts to.
    if (pos != m_remembered && delay != live.MouseDelay) {
        live.MouseDelay = delay;
        options::WriteIfDifferent(config, "/Options/MouseDelay", delay);
    }
    // The live delay now belongs to this position, whether it was written or left alone, so the
    // label and the next Save compare with it.
    m_remembered = pos;
    // Pointers into the live options let one loop compare and update the four corners; index 3 is
    // MouseCorner4, Bottom Right.
    bool* corners[4] = {&live.MouseCorner1, &live.MouseCorner2, &live.MouseCorner3, &live.MouseCorner4};
    for (int i = 0; i < 4; ++i) {
        const bool v = m_corners[size_t(i)]->GetValue();
        if (v != *corners[i]) {
            *corners[i] = v;
            options::WriteIfDifferent(config, wxString::Format("/Options/MouseCorner%d", i + 1), v);
        }
    }
    // The watching of buttons and pointer starts and stops with these options.
    m_host.ReloadMouseActivation();
}

// Expects the live options to be restored by the caller first, since the reload at the end relies
// on them. The controls keep the user's choices, and the next Save finds them different again and
// stores them anew.
void COPMouse::UndoSave()
{
    if (!m_beforeSave)
        return;
    std::tie(m_remembered, m_storedModeUnknown) = *m_beforeSave;
    // Makes a second call without a Save in between do nothing.
    m_beforeSave.reset();
    // The live options are back already.
    m_host.ReloadMouseActivation();
}
