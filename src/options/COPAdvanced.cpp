/*
 * Builds the page's cards and moves values between its controls, the configuration and the running
 * program. CreateControls registers toggles and text fields in maps under a name, and MyInit fills
 * them and has RememberValues keep what is shown. Save compares the controls with these remembered
 * values, so a setting the user did not touch is left alone, and applies what changed. It takes a
 * snapshot first, from which UndoSave goes back when the OK did not go through.
 */
#include "options/COPAdvanced.h"

#include "core/options/LiveOptions.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionRules.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>

#include <algorithm>

COPAdvanced::COPAdvanced(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    CreateControls();
}

// Gives null for a name that was never added. The page's own calls use the result unchecked, so a
// name in MyInit or Save must be spelled just as in CreateControls.
FluentToggle* COPAdvanced::Toggle(const wxString& name) const
{
    const auto it = m_toggles.find(name);
    return it == m_toggles.end() ? nullptr : it->second;
}

wxTextCtrl* COPAdvanced::Field(const wxString& name) const
{
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? nullptr : it->second;
}

void COPAdvanced::AddNumberRow(FluentSettingsCard* card, const wxString& label, const wxString& name,
                               const wxString& description)
{
    // The name only serves to find the field again; the configuration key is written out in MyInit
    // and Save and can differ from it.
    m_fields[name] = optionrows::AddTextRow(card, this, label, name, wxID_ANY, description);
}

FluentToggle* COPAdvanced::AddToggle(FluentSettingsCard* card, const wxString& label, const wxString& name,
                                     const wxString& description)
{
    FluentToggle* t = optionrows::AddToggleRow(this, card, label, name, description);
    // SaveToggle also builds the configuration key from this name, so renaming a toggle that is
    // saved that way makes it write to another key.
    m_toggles[name] = t;
    return t;
}

void COPAdvanced::CreateControls()
{
    FluentSettingsCard* search = SettingsUi::AddCard(this, m_sizer, _("Search"), true);
    // Re-typing a search in another layout needs more than one layout (XKB group).
    const bool layouts = m_host.KeyboardLayoutCount() > 1;
    // Disabled when there is a single layout, the toggle still shows the stored value. As the user
    // can't change it then, Save sees no edit and the stored choice survives.
    AddToggle(search, _("Also search in other keyboard layouts"), "SearchOtherKeyboardLayouts",
              layouts ? _("Use the other keyboard layouts of the desktop when searching clipboard history and "
                          "snippets.")
                      : _("Requires more than one keyboard layout."))
        ->Enable(layouts);
    optionrows::AddScaledSpacer(search);

    FluentSettingsCard* history = SettingsUi::AddCard(this, m_sizer, _("Clipboard history"), true);
    AddToggle(history, _("Latest clips at the top"), "NewestClipsAtTheTop", wxString());
    AddNumberRow(history, _("Number of recent clips to show (Less)"), "CountLastClipsToShowLess", wxString());
    AddNumberRow(history, _("Number of recent clips to show (More)"), "CountLastClipsToShowMore", wxString());
    AddToggle(history, _("Always move focus to newly captured clip"), "AlwaysMoveFocusToNewCatchedClip",
              _("Otherwise, focus moves to the new clip only if the currently selected clip is the last one in the "
                "list."));
    AddNumberRow(history, _("Title length"), "TitleLength",
                 _("Kestrivon creates titles for each clip and stores them in the database. You can see these titles "
                   "in the clipboard history list."));
    optionrows::AddScaledSpacer(history);

    FluentSettingsCard* capture = SettingsUi::AddCard(this, m_sizer, _("Clipboard capture"), true);
    AddNumberRow(capture, _("Number of clips to check for duplicates"), "NumberOfDuplicateCheck",
                 _("Kestrivon compares each newly captured clip with the most recent clips and skips duplicates. A "
                   "higher value reduces duplicates but may slow down Kestrivon and use more memory. We recommend a "
                   "value between 5 and 10."));
    // The position in this list is the stored number: 0 is Always, 1 checks for duplicates, 2 is
    // Never. Another order would give saved settings another meaning, and a fourth entry needs the
    // limit in MyInit raised.
    wxArrayString choices;
    choices.Add(_("Always"));
    choices.Add(_("Yes, but check for duplicates"));
    choices.Add(_("Never"));
    m_capture = optionrows::AddChoiceRow(
        capture, this, _("Capture data when copying a clip from Kestrivon"), choices, "CatchDataCopiedFromKestrivon",
        _("Should Kestrivon add a new clip to the top of the clipboard history list when you copy data from the "
          "program? Does not affect the Quick Copy feature."));
    optionrows::AddScaledSpacer(capture);

    FluentSettingsCard* actions = SettingsUi::AddCard(this, m_sizer, _("Actions"), true);
    AddToggle(actions, _("Paste into the active window by default"), "PastingClipIsDefaultAction",
              _("Disable this option to copy a clip to the clipboard, instead of pasting it into the active window, "
                "when you press Enter or double-click a clip."));
    optionrows::AddScaledSpacer(actions);

    FluentSettingsCard* web = SettingsUi::AddCard(this, m_sizer, _("URL for searching the web for selected text"), true);
    auto* url = new FluentTextCtrl(web, wxID_ANY, wxString(), 0);
    url->ApplyStyle(web->GetFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    url->SetName("SearchStringField");
    url->GetEditor()->SetName("SearchString");
    // A long address scrolls in the box; it does not widen the page.
    url->SetMinSize(wxSize(FromDIPScaled(web, 240), url->GetMinSize().y));
    m_fields["SearchString"] = url->GetEditor();
    web->GetSizer()->Add(url, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIPScaled(web, 16));
    optionrows::AddCardDescription(web, this,
                                   _("Set the URL used to search the web for selected text. The default is ") +
                                       kDefaultSearchString + _(". {SelectedText} is replaced with the selected text."));
    optionrows::AddScaledSpacer(web);

    FluentSettingsCard* cvif = SettingsUi::AddCard(this, m_sizer, _("Clipboard Viewer Ignore Format"), true);
    AddToggle(cvif, _("Do not capture data marked with Clipboard Viewer Ignore Format"), "DontCatchDataWithCVIF",
              _("Most modern password managers add Clipboard Viewer Ignore Format when copying passwords to indicate "
                "that clipboard managers should not save this data."));
    AddToggle(cvif, _("Add CVIF when pasting data to target window"), "AddClipboardViewerIgnoreFormatWhenPasting",
              wxString());
    AddToggle(cvif, _("Add CVIF when copying data"), "AddClipboardViewerIgnoreFormatWhenCopying", wxString());
    AddToggle(cvif, _("Add CVIF when restoring clipboard after pasting data"),
              "AddClipboardViewerIgnoreFormatWhenRestoring", wxString());
    optionrows::AddCardDescription(
        cvif, this, _("Enable this option to avoid conflicts with other clipboard managers that monitor the clipboard."));
    optionrows::AddScaledSpacer(cvif);

    FluentSettingsCard* trouble = SettingsUi::AddCard(this, m_sizer, _("Troubleshooting"), true);
    AddNumberRow(trouble, _("Search delay after typing (ms)"), "IncrementalSearchDelay", wxString());
    AddNumberRow(trouble, _("Delay before capturing data (ms)"), "CatchSleep",
                 _("Increase this value only if you have trouble capturing clipboard data. The default is 20 ms."));
    AddNumberRow(trouble, _("Typing delay"), "TypeinDelay", "0 - 20");
    AddNumberRow(trouble, _("Ignore large text clips (KB)"), "FilterOutBigTextClips", wxString());
    AddToggle(trouble, _("Exit confirmation"), "ExitConfirmation", wxString());
    optionrows::AddScaledSpacer(trouble);

    // Needs all the controls above, as it looks them up by name.
    MyInit();
    Layout();
    FitInside();
}

// Fills each control from where its setting is kept: LiveOptions, the configuration, or
// g_titleLength for the title length. A setting added here needs its counterpart in Save.
void COPAdvanced::MyInit()
{
    const LiveOptions& live = m_host.Live();
    const wxConfigBase& config = m_host.Config();
    const auto number = [this](const char* name, int64_t v) {
        // ChangeValue sets the text without sending a text event. The cast gives %lld exactly the
        // type it expects, whatever type int64_t stands for on the platform.
        m_fields[name]->ChangeValue(wxString::Format("%lld", static_cast<long long>(v)));
    };
    Toggle("SearchOtherKeyboardLayouts")->SetValue(live.SearchOtherKeyboardLayouts);
    Toggle("NewestClipsAtTheTop")->SetValue(options::ReadBool(config, "/Options/NewestClipsAtTheTop"));
    // These two keys begin with a small c, the field names with a capital. The defaults 100 and
    // 1000 are repeated in Save, where an unset key must give the same number as was shown here.
    number("CountLastClipsToShowLess", config.ReadLongLong("/Options/countLastClipsToShowLess", 100));
    number("CountLastClipsToShowMore", config.ReadLongLong("/Options/countLastClipsToShowMore", 1000));
    Toggle("AlwaysMoveFocusToNewCatchedClip")->SetValue(live.AlwaysMoveFocusToNewCatchedClip);
    number("TitleLength", g_titleLength);
    number("NumberOfDuplicateCheck", config.ReadLongLong("/Options/NumberOfDuplicateCheck", 5));
    // The cast to unsigned lets one test cover both ends: -1 becomes a huge number and fails just
    // as 3 does. The box is then not set, and Save leaves the stored number alone until the user
    // picks an entry.
    if (uint64_t(live.CatchDataCopiedFromKestrivon) <= 2)
        m_capture->SetSelection(int(live.CatchDataCopiedFromKestrivon));
    Toggle("PastingClipIsDefaultAction")->SetValue(live.PastingClipIsDefaultAction);
    m_fields["SearchString"]->ChangeValue(live.SearchString);
    Toggle("DontCatchDataWithCVIF")->SetValue(options::ReadBool(config, "/Options/DontCatchDataWithCVIF"));
    Toggle("AddClipboardViewerIgnoreFormatWhenPasting")->SetValue(live.AddClipboardViewerIgnoreFormatWhenPasting);
    Toggle("AddClipboardViewerIgnoreFormatWhenCopying")->SetValue(live.AddClipboardViewerIgnoreFormatWhenCopying);
    Toggle("AddClipboardViewerIgnoreFormatWhenRestoring")->SetValue(live.AddClipboardViewerIgnoreFormatWhenRestoring);
    number("IncrementalSearchDelay", live.IncrementalSearchDelay);
    number("CatchSleep", live.CatchSleep);
    number("TypeinDelay", live.TypeInDelay);
    number("FilterOutBigTextClips", live.FilterOutBigTextClips);
    Toggle("ExitConfirmation")->SetValue(live.ExitConfirmation);
    // Has to come after the last control is filled; one set later would look edited to Save.
    RememberValues();
}

void COPAdvanced::RememberValues()
{
    for (const auto& [name, field] : m_fields)
        m_texts[name] = field->GetValue();
    for (const auto& [name, toggle] : m_toggles)
        m_values[name] = toggle->GetValue();
    m_choice = m_capture->GetSelection();
}

// Compares with the remembered value, not with the configuration, so a setting changed elsewhere
// while the page is open is not overwritten by a toggle nobody touched.
bool COPAdvanced::ToggleChanged(const wxString& name)
{
    return Toggle(name)->GetValue() != m_values[name];
}

// Carries an edited toggle into the live option and then into the key of the same name. Callers
// pass a field of LiveOptions by reference, so the live value changes right here.
void COPAdvanced::SaveToggle(const wxString& name, bool& option)
{
    if (!ToggleChanged(name))
        return;
    option = Toggle(name)->GetValue();
    options::WriteIfDifferent(m_host.Config(), "/Options/" + name, option);
}

// True only when the text was edited and parses as a whole number; otherwise `value` keeps what it
// had. Limits differ from field to field and are left to the caller.
bool COPAdvanced::ChangedNumber(const wxString& name, int64_t& value)
{
    const wxString text = m_fields[name]->GetValue();
    if (text == m_texts[name])
        return false;
    const auto parsed = options::ParseWholeNumber(text);
    if (!parsed)
        return false;
    value = *parsed;
    return true;
}

void COPAdvanced::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    // Shared by the number checks below. ChangedNumber has to stand first in each condition, since
    // v belongs to that field only after it gave true.
    int64_t v = 0;
    // Replaces any earlier snapshot, so UndoSave goes back one Save at most. The flags in it start
    // as false and are set where the host is told of a change.
    BeforeSave& before = m_beforeSave.emplace();
    before.texts = m_texts;
    before.values = m_values;
    before.choice = m_choice;
    before.titleLength = g_titleLength;

    if (ToggleChanged("NewestClipsAtTheTop")) {
        const bool newest = Toggle("NewestClipsAtTheTop")->GetValue();
        options::WriteIfDifferent(config, "/Options/NewestClipsAtTheTop", newest);
        m_host.SetNewestClipsAtTheTop(newest);
        before.order = true;
    }
    // A row count of 0 is not accepted. The second comparison, by number, skips an edit that only
    // spells the number in force differently.
    if (ChangedNumber("CountLastClipsToShowLess", v) && v > 0 &&
        v != config.ReadLongLong("/Options/countLastClipsToShowLess", 100)) {
        // Written before the host is told: UpdateRowLimit learns only which of the two limits
        // changed, not the new number.
        options::WriteIfDifferent(config, "/Options/countLastClipsToShowLess", v);
        m_host.UpdateRowLimit(true);
        before.less = true;
    }
    if (ChangedNumber("CountLastClipsToShowMore", v) && v > 0 &&
        v != config.ReadLongLong("/Options/countLastClipsToShowMore", 1000)) {
        options::WriteIfDifferent(config, "/Options/countLastClipsToShowMore", v);
        m_host.UpdateRowLimit(false);
        before.more = true;
    }
    // The running value is a global and not a field of LiveOptions; its old value is in the
    // snapshot for UndoSave.
    if (ChangedNumber("TitleLength", v) && v > 0 && v != g_titleLength) {
        g_titleLength = v;
        options::WriteIfDifferent(config, "/Options/TitleLength", v);
    }
    // Here 0 is accepted, unlike for the row counts and the title length.
    if (ChangedNumber("NumberOfDuplicateCheck", v) && v >= 0 &&
        v != config.ReadLongLong("/Options/NumberOfDuplicateCheck", 5)) {
        m_host.SetDuplicateCapacity(v);
        options::WriteIfDifferent(config, "/Options/NumberOfDuplicateCheck", v);
        before.duplicates = true;
    }
    const int choice = m_capture->GetSelection();
    // wxNOT_FOUND means that nothing is selected, as can be when MyInit met a number outside 0 to
    // 2; it must not be stored as a choice.
    if (choice != wxNOT_FOUND && choice != m_choice) {
        live.CatchDataCopiedFromKestrivon = choice;
        options::WriteIfDifferent(config, "/Options/CatchDataCopiedFromKestrivon", choice);
    }
    SaveToggle("PastingClipIsDefaultAction", live.PastingClipIsDefaultAction);
    SaveToggle("AlwaysMoveFocusToNewCatchedClip", live.AlwaysMoveFocusToNewCatchedClip);
    SaveToggle("SearchOtherKeyboardLayouts", live.SearchOtherKeyboardLayouts);
    if (ToggleChanged("DontCatchDataWithCVIF"))
        options::WriteIfDifferent(config, "/Options/DontCatchDataWithCVIF", Toggle("DontCatchDataWithCVIF")->GetValue());
    SaveToggle("AddClipboardViewerIgnoreFormatWhenPasting", live.AddClipboardViewerIgnoreFormatWhenPasting);
    SaveToggle("AddClipboardViewerIgnoreFormatWhenCopying", live.AddClipboardViewerIgnoreFormatWhenCopying);
    SaveToggle("AddClipboardViewerIgnoreFormatWhenRestoring", live.AddClipboardViewerIgnoreFormatWhenRestoring);
    if (ChangedNumber("IncrementalSearchDelay", v) && v > 0) {
        live.IncrementalSearchDelay = v;
        options::WriteIfDifferent(config, "/Options/IncrementalSearchDelay", v);
    }
    if (m_fields["SearchString"]->GetValue() != m_texts["SearchString"]) {
        live.SearchString = m_fields["SearchString"]->GetValue();
        options::WriteIfDifferent(config, "/Options/SearchString", live.SearchString);
    }
    if (ChangedNumber("CatchSleep", v) && v >= 0) {
        live.CatchSleep = v;
        options::WriteIfDifferent(config, "/Options/CatchSleep", v);
    }
    if (ChangedNumber("TypeinDelay", v) && v >= 0) {
        // Typing 35 stores 20, the top of the range named in the row's description. The limited
        // number goes to the live option and to the configuration, whose key differs from the
        // field's name in one capital.
        live.TypeInDelay = std::min<int64_t>(v, 20);
        options::WriteIfDifferent(config, "/Options/TypeInDelay", live.TypeInDelay);
    }
    if (ChangedNumber("FilterOutBigTextClips", v) && v >= 0) {
        live.FilterOutBigTextClips = v;
        options::WriteIfDifferent(config, "/Options/FilterOutBigTextClips", v);
    }
    SaveToggle("ExitConfirmation", live.ExitConfirmation);
    // What was just applied becomes the new point of comparison, so a second Save without edits
    // changes nothing. The older values live on in m_beforeSave.
    RememberValues();
}

// Takes back the last Save, and does nothing when there was none or it has been undone already.
// The configuration must be restored before this is called, as the host calls below take their
// values from it.
void COPAdvanced::UndoSave()
{
    if (!m_beforeSave)
        return;
    const BeforeSave before = std::move(*m_beforeSave);
    m_beforeSave.reset();
    // Compared with the old values again, the next OK applies it all anew.
    m_texts = before.texts;
    m_values = before.values;
    m_choice = before.choice;
    g_titleLength = before.titleLength;
    // The settings are back already: the history tab reads them again.
    const wxConfigBase& config = m_host.Config();
    // The flags limit these calls to what Save really told the host.
    if (before.order)
        m_host.SetNewestClipsAtTheTop(options::ReadBool(config, "/Options/NewestClipsAtTheTop"));
    if (before.less)
        m_host.UpdateRowLimit(true);
    if (before.more)
        m_host.UpdateRowLimit(false);
    if (before.duplicates)
        m_host.SetDuplicateCapacity(config.ReadLongLong("/Options/NumberOfDuplicateCheck", 5));
}
