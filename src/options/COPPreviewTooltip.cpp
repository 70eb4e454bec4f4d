/*
 * Builds a settings page for the preview window from a table of toggles and three number fields,
 * and saves what changed. Three toggles have a field in the live options; the fixed-size toggle
 * and the numbers are read from and written to the store alone. Save compares the controls with
 * remembered values, writes the differences, and then tells the host to hide or refresh the
 * preview. The remembered values move forward during Save, and UndoSave sets them back so that a
 * later Save stores the same choices again.
 */
#include "options/COPPreviewTooltip.h"

#include <algorithm>

#include "core/options/LiveOptions.h"
#include "core/options/OptionKeys.h"
#include "kit/FluentToggle.h"
#include "kit/GuiHelpers.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/config.h>
#include <wx/spinctrl.h>

namespace {

// The name does triple duty: it is the key in m_toggles, the name LiveToggle looks for, and the
// part of the store key after "/Options/". Label and description are held untranslated and are
// looked up when the row is built.
struct ToggleRow
{
    const char* name;
    const char* label;
    const char* description;
};

// A new row here gets a control, but loading and saving need more: either a field in LiveToggle
// and an entry in Save's list of names, or code of its own like FixedSizeTooltip has.
const ToggleRow kToggles[] = {
    {"AutomaticallyShowTooltipWhenOpen", wxTRANSLATE("Automatically show the preview window when the main window opens"),
     wxTRANSLATE("Otherwise, select another clip or press the Right Arrow key to show the preview window.")},
    {"ShowTooltipInMainWindow", wxTRANSLATE("Show the full text of a clip in the preview window"),
     wxTRANSLATE("If this option is disabled, you can still show and hide the preview window using Ctrl+Right Arrow "
                 "and Ctrl+Left Arrow.")},
    {"ShowTooltipOnHover", wxTRANSLATE("Update the preview when hovering over a row"),
     wxTRANSLATE("Preview clips and snippets after a short delay without changing the selection. Requires automatic "
                 "clip previews to be enabled.")},
    {"FixedSizeTooltip", wxTRANSLATE("Use a fixed size for the preview window"),
     wxTRANSLATE("Keep the same window size when switching between text clips or templates. Disable this option to "
                 "size the window to its contents.")},
};

// Maps a toggle's name to its live field, or gives null for a name without one, such as
// FixedSizeTooltip. The constructor tests for null; Save does not, so the names Save lists must be
// known here.
bool* LiveToggle(LiveOptions& live, const wxString& name)
{
    if (name == "AutomaticallyShowTooltipWhenOpen")
        return &live.AutomaticallyShowTooltipWhenOpen;
    if (name == "ShowTooltipInMainWindow")
        return &live.ShowTooltipInMainWindow;
    if (name == "ShowTooltipOnHover")
        return &live.ShowTooltipOnHover;
    return nullptr;
}

} // namespace

COPPreviewTooltip::COPPreviewTooltip(wxWindow* parent, wxWindowID id, OptionsHost& host)
    : OptionPage(parent, id, host)
{
    FluentSettingsCard* card = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    for (const ToggleRow& row : kToggles)
        m_toggles[row.name] = optionrows::AddToggleRow(this, card, wxGetTranslation(row.label), row.name,
                                                       wxGetTranslation(row.description));
    m_width = AddSpin(card, _("Width (pixels)"), "PreviewFixedWidth");
    // The parent is the row that AddSpin created, so UpdateSizeControls can switch label and field
    // together. The image width applies with or without a fixed size, so its row is not kept.
    m_widthRow = m_width->GetParent();
    m_lines = AddSpin(card, _("Height (text lines)"), "PreviewFixedLines");
    m_linesRow = m_lines->GetParent();
    m_imageWidth = AddSpin(card, _("Maximum image width (pixels)"), "PreviewMaxImageWidth");
    optionrows::AddScaledSpacer(card);

    // Fill: the first three from the live options, the rest from the store,
    // numbers clamped into their ranges.
    LiveOptions& live = m_host.Live();
    const wxConfigBase& config = m_host.Config();
    // FixedSizeTooltip has no live field and is passed over here; the line after the loop reads it
    // from the store.
    for (const auto& [name, toggle] : m_toggles) {
        if (bool* option = LiveToggle(live, name))
            toggle->SetValue(*option);
    }
    Toggle("FixedSizeTooltip")->SetValue(options::ReadBool(config, "/Options/FixedSizeTooltip"));
    // The members keep what the file holds, so a value shown clamped is
    // stored clamped at OK.
    const auto stored = [&config](const char* key) {
        // The spec supplies the default for a key the store does not hold. It is used unchecked,
        // so the key must be a known one.
        const options::KeySpec* spec = options::FindKey(key);
        return int(config.ReadLong(key, long(spec->DefaultInt())));
    };
    // If the file holds a width below the allowed minimum, the member keeps that number while the
    // field shows the minimum. Save then sees a difference and writes the minimum, even if the
    // user touched nothing.
    m_widthValue = stored("/Options/PreviewFixedWidth");
    m_linesValue = stored("/Options/PreviewFixedLines");
    m_imageWidthValue = stored("/Options/PreviewMaxImageWidth");
    m_width->SetValue(int(options::ReadInt(config, "/Options/PreviewFixedWidth")));
    m_lines->SetValue(int(options::ReadInt(config, "/Options/PreviewFixedLines")));
    m_imageWidth->SetValue(int(options::ReadInt(config, "/Options/PreviewMaxImageWidth")));

    Toggle("FixedSizeTooltip")->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateSizeControls(); });
    // Brings the two size rows in line with the loaded toggle before the user first clicks it.
    UpdateSizeControls();
    // Must follow the filling of all the toggles, since Save takes these values as the unchanged
    // state.
    for (const auto& [name, toggle] : m_toggles)
        m_remembered[name] = toggle->GetValue();
    Layout();
    FitInside();
}

// Takes the key without its "/Options/" prefix and needs it to be known, as the spec is used
// unchecked. The field gets its range from the same spec that Save clamps with, so both keep to
// the same limits. The value is set later by the constructor.
wxSpinCtrl* COPPreviewTooltip::AddSpin(FluentSettingsCard* card, const wxString& label, const char* key)
{
    const options::KeySpec* spec = options::FindKey(wxString("/Options/") + key);
    SettingsUi::Row row = SettingsUi::AddRow(card, this, label, wxString());
    auto* spin = new wxSpinCtrl(row.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                int(spec->min), int(spec->max), 0, "wxSpinCtrl");
    // Narrower than GTK's own need, the spin button's parts get negative sizes.
    KeepNativeWidth(spin, FromDIPScaled(this, 100));
    spin->SetName(key);
    row.sizer->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
    return spin;
}

// Gives null for a name that is not in the table. Callers in this class use the result directly,
// so they must pass names from kToggles.
FluentToggle* COPPreviewTooltip::Toggle(const wxString& name) const
{
    const auto it = m_toggles.find(name);
    return it == m_toggles.end() ? nullptr : it->second;
}

// Width and height matter just for a fixed-size window, so their rows are disabled otherwise.
// Their numbers stay in the fields, and Save stores them even while the rows are disabled.
void COPPreviewTooltip::UpdateSizeControls()
{
    const bool fixed = Toggle("FixedSizeTooltip")->GetValue();
    m_widthRow->Enable(fixed);
    m_linesRow->Enable(fixed);
}

void COPPreviewTooltip::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    // Copies the remembered state before saveNumber and the last loop overwrite it; UndoSave
    // returns to this copy.
    m_beforeSave = Compared{m_remembered, m_widthValue, m_linesValue, m_imageWidthValue};
    // Compares with the state before this Save, so it gives the same answer each time it is asked,
    // until the loop at the end updates m_remembered.
    const auto changed = [this](const char* name) { return Toggle(name)->GetValue() != m_remembered[name]; };
    for (const char* name : {"AutomaticallyShowTooltipWhenOpen", "ShowTooltipInMainWindow", "ShowTooltipOnHover"}) {
        if (changed(name)) {
            *LiveToggle(live, name) = Toggle(name)->GetValue();
            options::WriteIfDifferent(config, wxString("/Options/") + name, Toggle(name)->GetValue());
        }
    }
    if (changed("ShowTooltipInMainWindow") || changed("ShowTooltipOnHover"))
        m_host.HidePreview();
    const bool fixedChanged = changed("FixedSizeTooltip");
    if (fixedChanged)
        options::WriteIfDifferent(config, "/Options/FixedSizeTooltip", Toggle("FixedSizeTooltip")->GetValue());

    bool sizeChanged = false;
    // Clamps the field's value, writes it if it differs from the member, and moves the member
    // along so that the next Save starts from the new number. With a member of 400 and an allowed
    // entry of 500, it writes 500 and sets sizeChanged.
    const auto saveNumber = [&](wxSpinCtrl* spin, const char* key, int& member) {
        const int value = int(options::Clamp(*options::FindKey(key), spin->GetValue()));
        if (value != member) {
            options::WriteIfDifferent(config, key, value);
            member = value;
            sizeChanged = true;
        }
    };
    saveNumber(m_width, "/Options/PreviewFixedWidth", m_widthValue);
    saveNumber(m_lines, "/Options/PreviewFixedLines", m_linesValue);
    saveNumber(m_imageWidth, "/Options/PreviewMaxImageWidth", m_imageWidthValue);
    // Runs after the toggle and the three numbers are stored, so one refresh covers all of them.
    if (fixedChanged || sizeChanged)
        m_host.RefreshPreviewTip();
    // Has to stay last, because the calls of changed above depend on the old values.
    for (const auto& [name, toggle] : m_toggles)
        m_remembered[name] = toggle->GetValue();
}

// Does nothing without an earlier Save. The controls keep what the user chose; just the values
// they are compared with go back.
void COPPreviewTooltip::UndoSave()
{
    if (!m_beforeSave)
        return;
    // Compared with the old values again, the next OK stores it all anew.
    m_remembered = m_beforeSave->toggles;
    m_widthValue = m_beforeSave->width;
    m_linesValue = m_beforeSave->lines;
    m_imageWidthValue = m_beforeSave->imageWidth;
    // The copy is used up, so a repeated call has no effect until the next Save.
    m_beforeSave.reset();
    // The settings are back already: the preview reads its size from them.
    m_host.HidePreview();
    m_host.RefreshPreviewTip();
}
