/*
 * Builds a settings page for the paste keystroke, the restoring of the clipboard and the paste
 * delay, fills it from the live options and writes it back on Save. The toggles are compared with
 * the live options directly. The delay lives in m_delayMs, which starts as the exact loaded number
 * and follows the slider once it is moved. Label and Save both read that member, so a delay the
 * slider cannot show is still displayed and kept.
 */
#include "options/COPPaste.h"

#include "core/options/LiveOptions.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionRules.h"
#include "kit/FluentToggle.h"
#include "kit/FluentToolTip.h"
#include "kit/SettingsSlider.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/config.h>
#include <wx/slider.h>
#include <wx/stattext.h>

COPPaste::COPPaste(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    CreateControls();
}

void COPPaste::CreateControls()
{
    FluentSettingsCard* keys = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    m_ctrlV = SettingsUi::AddToggle(keys, 10009, _("Emulate Ctrl+V for pasting"), "PasteWithCtrlV");
    SetFluentToolTip(m_ctrlV, _("Simulate Ctrl+V or Shift+Insert when pasting a clip from Kestrivon."));
    m_restore = SettingsUi::AddToggle(keys, 10008, _("Restore clipboard contents after pasting a clip"),
                                      "RestoreClipboard");
    optionrows::AddScaledSpacer(keys);

    FluentSettingsCard* delay = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    SettingsUi::Row row = SettingsUi::AddRow(delay, this, _("Compatibility Delay (ms)"), wxString());
    // One slider step is one millisecond here, from 0 to 1000.
    m_delay = new wxSlider(row.row, 10007, 0, 0, 1000, wxDefaultPosition, wxSize(FromDIPScaled(this, 150), -1),
                           wxSL_HORIZONTAL, wxDefaultValidator, "PasteDelay");
    m_delay->SetMinSize(wxSize(FromDIPScaled(this, 150), -1));
    // Paging moves the delay by 10 ms and the arrow keys by 1 ms, so exact values can be reached
    // despite the wide range.
    m_delay->SetPageSize(10);
    m_delay->SetLineSize(1);
    row.sizer->Add(m_delay, 0, wxALIGN_CENTER_VERTICAL);
    m_delayLabel = new wxStaticText(row.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                    "PasteDelayValue");
    m_delayLabel->SetMinSize(wxSize(FromDIPScaled(this, 75), -1));
    row.sizer->Add(m_delayLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIPScaled(this, 8));
    optionrows::AddCardDescription(
        delay, this,
        _("This is used for troubleshooting only and should normally be set to 200 ms or less. If you experience "
          "problems while pasting clips, try increasing this value up to 300-400 ms if required. You may also want "
          "to disable restoration of clipboard contents."));
    optionrows::AddScaledSpacer(delay);

    // Filling comes before the slider handler is bound, so m_delayMs takes the loaded number and
    // not the slider's version of it.
    const LiveOptions& live = m_host.Live();
    m_restore->SetValue(live.RestoreClipboard);
    m_ctrlV->SetValue(live.PasteWithCtrlV);
    // A loaded delay of 1500 lies beyond the slider's end, yet the member and the label hold 1500,
    // and Save writes 1500 back if the slider is not moved.
    m_delayMs = live.Sleep;
    m_delay->SetValue(options::PasteSliderFromDelay(m_delayMs));
    m_delayLabel->SetLabel(wxString::Format(_("%lu ms"), static_cast<unsigned long>(m_delayMs)));
    m_delay->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        e.Skip();
        OnDelaySlider();
    });
    SettingsUi::FollowSliderValue(m_delay);
    Layout();
    FitInside();
}

void COPPaste::OnShown()
{
    SettingsUi::RedrawSliderHandle(m_delay);
}

// From the first move on, the slider decides. After a loaded 1500, moving to 900 and back to the
// right end gives 1000, not 1500.
void COPPaste::OnDelaySlider()
{
    m_delayMs = m_delay->GetValue();
    m_delayLabel->SetLabel(wxString::Format(_("%lu ms"), static_cast<unsigned long>(m_delayMs)));
}

// The page keeps no copy of the earlier values. If the live options are set back after a Save, the
// next Save finds the toggles different again and stores them anew.
void COPPaste::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    if (m_restore->GetValue() != live.RestoreClipboard) {
        live.RestoreClipboard = m_restore->GetValue();
        options::WriteIfDifferent(config, "/Options/RestoreClipboard", live.RestoreClipboard);
    }
    if (m_ctrlV->GetValue() != live.PasteWithCtrlV) {
        live.PasteWithCtrlV = m_ctrlV->GetValue();
        options::WriteIfDifferent(config, "/Options/PasteWithCtrlV", live.PasteWithCtrlV);
    }
    // Needs no comparison: an untouched slider leaves m_delayMs at the number that was loaded, and
    // WriteIfDifferent handles an equal stored value.
    live.Sleep = m_delayMs;
    options::WriteIfDifferent(config, "/Options/Sleep", m_delayMs);
}
