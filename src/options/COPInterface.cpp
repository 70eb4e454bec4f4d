/*
 * Fills the interface page and lets the look be tried out before it is stored. A change to the
 * toolbar, scale, row height, row style, highlight or stars runs ApplyPreview, which alters the
 * running program at once; RevertPreview puts back what MyInit found. Veto does the saving:
 * SaveLook writes the changed look and ends the preview, then SaveTheme and SaveLanguage store
 * their choices and request a restart where needed. UndoSave turns a saved look back into a
 * preview.
 */
#include "options/COPInterface.h"

#include "core/options/LiveOptions.h"
#include "core/options/InterfaceRules.h"
#include "core/options/OptionKeys.h"
#include "core/program/Languages.h"
#include "core/theme/ThemeEditing.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentToggle.h"
#include "kit/MyTreeBase.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/COptionsDlg.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/intl.h>

#include <algorithm>
#include <cmath>

namespace {

// Makes an empty list, for entries that are known only when MyInit runs; the fixed lists go
// through optionrows::AddChoiceRow.
FluentComboBox* AddListRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& label,
                           const wxString& name, int id)
{
    SettingsUi::Row row = SettingsUi::AddRow(card, page, label, wxString());
    auto* combo = new FluentComboBox(row.row, id, wxArrayString());
    combo->SetName(name);
    combo->SetAccessibleName(label);
    combo->SetMinSize(wxSize(FromDIPScaled(card, 160), -1));
    row.sizer->Add(combo, 0, wxALIGN_CENTER_VERTICAL);
    return combo;
}

} // namespace

COPInterface::COPInterface(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    CreateControls();
}

COPInterface::~COPInterface() = default;

void COPInterface::CreateControls()
{
    FluentSettingsCard* card1 = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    m_language = AddListRow(card1, this, _("Language"), "Language", ID_LANGUAGE);
    {
        SettingsUi::Row row = SettingsUi::AddRow(card1, this, _("Theme"), wxString());
        m_theme = new FluentComboBox(row.row, wxID_ANY, wxArrayString());
        m_theme->SetName("Theme");
        m_theme->SetAccessibleName(_("Theme"));
        m_theme->SetMinSize(wxSize(FromDIPScaled(card1, 160), -1));
        row.sizer->Add(m_theme, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIPScaled(card1, 6));
        auto* manage = new wxButton(row.row, wxID_ANY, _("Manage themes..."), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");
        row.sizer->Add(manage, 0, wxALIGN_CENTER_VERTICAL);
        manage->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnManageThemes(); });
    }
    wxArrayString toolbars;
    // ToolbarStyleOfIndex and ToolbarIndexOfStyle translate between these positions and the stored
    // style, so an entry added or moved here has to be matched there.
    toolbars.Add(_("No toolbar"));
    toolbars.Add(_("Fluent icons") + " (16)");
    toolbars.Add(_("Fluent icons") + " (24)");
    toolbars.Add(_("Fluent icons") + " (32)");
    toolbars.Add(_("Old colored icons - small") + " (16)");
    toolbars.Add(_("Old colored icons - large") + " (32)");
    m_toolbar = optionrows::AddChoiceRow(card1, this, _("Toolbar"), toolbars, "ToolbarSettings2", wxString());
    wxArrayString scales;
    for (int i = 0; i < options::kScaleEntries; ++i)
        scales.Add(wxString::Format(_("%d%%"), options::ScalePercentOfIndex(i)));
    m_scale = optionrows::AddChoiceRow(card1, this, _("Scale"), scales, "InterfaceFontScale", wxString());
    m_scale->SetToolTip(_("Scale the interface font from 0.75 to 1.50. 1.00 uses the standard size. Ctrl+mouse "
                          "wheel in the main window changes the scale immediately."));
    wxArrayString heights;
    // Entry i stands for a stored height of 10 + i: entry 5 reads 100 + 50 = 150%, and
    // ApplyPreview and SaveLook turn it into 15.
    for (int i = 0; i < options::kRowHeightEntries; ++i)
        heights.Add(wxString::Format(_("%d%%"), 100 + 10 * i));
    m_rowHeight = optionrows::AddChoiceRow(card1, this, _("List row height"), heights, "ListRowHeight",
                                           _("Applies to clips and snippets. 100% is compact; 150% is the default. "
                                             "The font size stays the same."));
    optionrows::AddScaledSpacer(card1);

    FluentSettingsCard* card2 = SettingsUi::AddCard(this, m_sizer, wxString(), false);
    wxArrayString styles;
    styles.Add(_("Outline and fill"));
    styles.Add(_("Soft fill and accent bar"));
    m_selection = optionrows::AddChoiceRow(card2, this, _("Selected row style"), styles, "TreeSelectionStyle",
                                           _("Applies to clips and snippets."));
    wxArrayString highlights;
    highlights.Add(_("None"));
    highlights.Add(_("Bold"));
    highlights.Add(_("Accent color"));
    highlights.Add(_("Bold and accent color"));
    m_highlight = optionrows::AddChoiceRow(card2, this, _("Highlight pasted items"), highlights,
                                           "PastedItemsHighlightStyle", wxString());
    m_stars = SettingsUi::AddToggle(card2, wxID_ANY, _("Show stars in the list"), "ShowStarsInList");
    optionrows::AddScaledSpacer(card2);

    // Runs before the handlers are bound, so filling the controls cannot start a preview or ask
    // about the language. The theme list gets no handler, as its choice has no preview.
    MyInit();
    for (FluentComboBox* c : {m_toolbar, m_scale, m_rowHeight, m_selection, m_highlight})
        c->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ApplyPreview(); });
    m_stars->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyPreview(); });
    m_language->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnLanguageChanged(); });
    Layout();
    FitInside();
}

void COPInterface::Restyle(FluentComboBox* combo)
{
    combo->ApplyStyle(combo->GetFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
}

void COPInterface::MyInit()
{
    const LiveOptions& live = m_host.Live();
    wxArrayString names;
    GetLanguageChoices(GetLanguagesFolder(), names, m_languageIds);
    for (const wxString& n : names)
        m_language->Append(n);
    Restyle(m_language);
    // m_initLanguage stays the language the page opened with, which SaveLanguage compares against.
    // m_acceptedLanguage moves with each confirmed switch and is where a refused one returns to.
    m_initLanguage = m_acceptedLanguage =
        ChooseLanguage(false, GetLanguagesFolder(), [](const wxArrayString&, int) { return -1; });
    const int langIndex = FindLanguageIndex(m_languageIds, m_initLanguage);
    if (langIndex >= 0 && langIndex < int(m_language->GetCount()))
        m_language->SetSelection(langIndex);

    long theme = m_host.Config().ReadLong("/Options/Theme", 0);
    m_initBuiltin = theme >= 0 && theme <= 2 ? int(theme) : 0;
    m_customId = GetCustomThemeId();
    // A working copy: the theme manager is handed this list, and edits are stored only by
    // SaveTheme. It must be loaded before FillThemeChoice, which lists it.
    m_themes = LoadUserThemes();
    FillThemeChoice(m_initBuiltin, m_customId);

    m_initPercent = options::ScalePercent(GetInterfaceFontScale());
    m_scale->SetSelection(options::ScaleIndexOfPercent(m_initPercent));
    m_initToolbar = live.ToolbarSettings2;
    m_toolbar->SetSelection(options::ToolbarIndexOfStyle(m_initToolbar));
    // The stored number is kept as it is and only the selection is clamped. A stored 7 shows entry
    // 3; RevertPreview gives back 7, while SaveLook finds 3 in the live options, sees that it
    // differs from 7 and stores 3.
    m_initHighlight = live.PastedItemsHighlightStyle;
    m_highlight->SetSelection(std::clamp(m_initHighlight, 0, 3));
    m_initSelection = live.TreeSelectionStyle;
    m_selection->SetSelection(std::clamp(m_initSelection, 0, 1));
    m_initRowHeight = MyTreeBase::GetListRowHeight();
    m_rowHeight->SetSelection(options::RowHeightIndex(m_initRowHeight));
    m_initStars = live.ShowStarsInList;
    m_stars->SetValue(m_initStars);
}

// Entries 0 to 2 are the built-in themes and m_themes follows from 3, so entry 4 is m_themes[1].
// SaveTheme subtracts the same 3 and OnManageThemes tests against it, so the three must change
// together.
void COPInterface::FillThemeChoice(int builtin, const wxString& customId)
{
    m_theme->Clear();
    for (int i = 0; i < 3; ++i)
        m_theme->Append(BuiltinThemeName(i));
    for (const UserUiTheme& t : m_themes)
        m_theme->Append(t.name);
    m_theme->SetSelection(options::ThemeEntryToSelect(m_themes, builtin, customId));
    Restyle(m_theme);
}

wxString COPInterface::SelectedCustomThemeId() const
{
    return options::CustomIdOfEntry(m_themes, m_theme->GetSelection());
}

// A refusal goes back to the last accepted language, not the first: after agreeing to A and
// refusing B the list shows A. SaveLanguage reads the list itself, so the selection has to be put
// back here.
void COPInterface::OnLanguageChanged()
{
    const int sel = m_language->GetSelection();
    if (sel < 0 || size_t(sel) >= m_languageIds.size())
        return;
    const wxString text = wxString::Format(_("Switch the interface language to %s?"), m_language->GetString(sel));
    if (m_host.AskYesNo(wxGetTopLevelParent(this), text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString()))
        m_acceptedLanguage = m_languageIds[size_t(sel)];
    else
        m_language->SetSelection(FindLanguageIndex(m_languageIds, m_acceptedLanguage));
}

void COPInterface::OnManageThemes()
{
    const int sel = m_theme->GetSelection();
    const int builtin = sel >= 0 && sel < 3 ? sel : 0;
    const wxString currentId = SelectedCustomThemeId();
    // The manager is handed m_themes itself, so this copy is what shows whether the themes
    // changed.
    const std::vector<UserUiTheme> before = m_themes;
    wxString chosen;
    bool selectionChanged = false, apply = false;
    if (!m_host.ManageThemes(this, m_themes, builtin, currentId, chosen, selectionChanged, apply))
        return;
    // Once set, the flag stays set: a later visit to the manager that changes nothing must not
    // lose the earlier edits.
    if (!m_themesEdited && options::UserThemesDiffer(m_themes, before))
        m_themesEdited = true;
    // The list is refilled in both cases, since renamed or removed themes would leave old entries
    // in it even when the choice is the same.
    if (selectionChanged)
        FillThemeChoice(0, chosen);
    else
        FillThemeChoice(builtin, currentId);
    if (apply) {
        m_applyThemeNow = true;
        // Completes the dialog as if OK had been pressed, after the manager is gone.
        if (wxWindow* dialog = GetParent()) {
            // QueueEvent takes ownership, so the event is made with new and not deleted here. It
            // is handled only after this handler has returned to the event loop.
            auto* ok = new wxCommandEvent(wxEVT_BUTTON, wxID_OK);
            ok->SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->QueueEvent(ok);
        }
    }
}

// All five lists need a selection. GetSelection gives -1 without one, and the row height would
// come out as 10 - 1 = 9, so the method leaves before it changes anything.
void COPInterface::ApplyPreview()
{
    for (FluentComboBox* c : {m_toolbar, m_scale, m_rowHeight, m_selection, m_highlight})
        if (c->GetSelection() < 0)
            return;
    m_previewApplied = true;
    const int64_t toolbar = options::ToolbarStyleOfIndex(m_toolbar->GetSelection());
    const int percent = options::ScalePercentOfIndex(m_scale->GetSelection());
    const int rowHeight = 10 + m_rowHeight->GetSelection();
    // Read before SetInterfaceFontScale changes it, to tell whether the dialog must rescale. The
    // rounding matters: 100 * 1.15 lands just below 115 in floating point, and a plain cast would
    // give 114.
    const int percentNow = int(std::lround(100 * GetInterfaceFontScale()));

    LiveOptions& live = m_host.Live();
    const int64_t toolbarBefore = live.ToolbarSettings2;
    live.ToolbarSettings2 = toolbar;
    live.PastedItemsHighlightStyle = m_highlight->GetSelection();
    live.TreeSelectionStyle = m_selection->GetSelection();
    live.ShowStarsInList = m_stars->GetValue();
    SetInterfaceFontScale(percent / 100.0);
    MyTreeBase::SetListRowHeightPreview(rowHeight);
    m_host.ApplyLookPreview(toolbar != toolbarBefore);
    // Restyles the dialog only for what changed, so toggling the stars rebuilds neither its
    // toolbar nor its scale.
    if (auto* dialog = wxDynamicCast(GetParent(), COptionsDlg)) {
        if (toolbar != toolbarBefore)
            dialog->ApplyToolbarStyle();
        if (percent != percentNow)
            dialog->ApplyScale();
    }
}

// Acts only while a preview is in force. SaveLook clears the flag, so a stored look is not taken
// back by a later call.
void COPInterface::RevertPreview()
{
    if (!m_previewApplied)
        return;
    LiveOptions& live = m_host.Live();
    const int64_t toolbarBefore = live.ToolbarSettings2;
    live.ToolbarSettings2 = m_initToolbar;
    live.PastedItemsHighlightStyle = m_initHighlight;
    live.TreeSelectionStyle = m_initSelection;
    live.ShowStarsInList = m_initStars;
    // Zero ends the temporary scale, and reads go back to the stored one. The preview wrote
    // nothing to the configuration, so that is still the old scale.
    SetInterfaceFontScale(0);
    MyTreeBase::SetListRowHeightPreview(0);
    m_host.ApplyLookPreview(toolbarBefore != m_initToolbar);
    m_previewApplied = false;
}

bool COPInterface::SaveLook()
{
    // Brings the live options in line with the controls even when nothing was touched, so the
    // writes below can take their values from there.
    ApplyPreview();
    if (!m_previewApplied)
        return false;
    wxConfigBase& config = m_host.Config();
    const LiveOptions& live = m_host.Live();
    if (live.ToolbarSettings2 != m_initToolbar)
        options::WriteIfDifferent(config, "/Options/ToolbarSettings2", live.ToolbarSettings2);
    const int percent = options::ScalePercentOfIndex(m_scale->GetSelection());
    // Like the other values, compared with the one the page opened with: 125 against 100 is
    // written as 1.25. The m_init values are not moved on, so after a rollback they still describe
    // the stored look.
    if (percent != m_initPercent)
        WriteInterfaceFontScale(config, percent / 100.0);
    if (live.PastedItemsHighlightStyle != m_initHighlight)
        options::WriteIfDifferent(config, "/Options/PastedItemsHighlightStyle", live.PastedItemsHighlightStyle);
    if (live.TreeSelectionStyle != m_initSelection)
        options::WriteIfDifferent(config, "/Options/TreeSelectionStyle", live.TreeSelectionStyle);
    const int rowHeight = 10 + m_rowHeight->GetSelection();
    if (rowHeight != m_initRowHeight)
        options::WriteIfDifferent(config, "/Options/ListRowHeight", rowHeight);
    if (live.ShowStarsInList != m_initStars)
        options::WriteIfDifferent(config, "/Options/ShowStarsInList", live.ShowStarsInList);
    // Later reads take the values just written.
    SetInterfaceFontScale(0);
    MyTreeBase::SetListRowHeightPreview(0);
    m_previewApplied = false;
    return true;
}

void COPInterface::SaveTheme()
{
    const int sel = m_theme->GetSelection();
    const wxString id = SelectedCustomThemeId();
    // Read before SaveUserThemes overwrites it, because ThemeChoiceNeedsRestart is given both the
    // old set and the edited one. Edited themes are saved even when no entry is selected.
    const std::vector<UserUiTheme> stored = LoadUserThemes();
    if (m_themesEdited)
        SaveUserThemes(m_themes);
    if (sel < 0)
        return;
    wxConfigBase& config = m_host.Config();
    if (!id.empty()) {
        options::WriteIfDifferent(config, "/Options/CustomTheme", id);
        const UserUiTheme& theme = m_themes[size_t(sel - 3)];
        // A custom theme also leaves 2 when dark or 1 when light under the key that otherwise
        // holds the built-in entry, and MyInit reads that number as m_initBuiltin.
        options::WriteIfDifferent(config, "/Options/Theme", theme.colours.dark ? 2 : 1);
    } else {
        // A leftover id would go on naming a custom theme beside the built-in choice. Passing
        // false keeps the Options group even if this was its last entry.
        if (config.HasEntry("/Options/CustomTheme"))
            config.DeleteEntry("/Options/CustomTheme", false);
        options::WriteIfDifferent(config, "/Options/Theme", sel);
    }
    options::ThemeChoice choice;
    choice.entry = sel;
    choice.customId = id;
    choice.initialBuiltin = m_initBuiltin;
    choice.initialCustomId = m_customId;
    choice.themesEdited = m_themesEdited;
    choice.applyNow = m_applyThemeNow;
    if (options::ThemeChoiceNeedsRestart(choice, stored, m_themes))
        m_host.RequestRestart();
}

// Picking the language the page opened with writes nothing and asks for no restart, so switching
// away and back leaves no trace.
void COPInterface::SaveLanguage()
{
    const int sel = m_language->GetSelection();
    if (sel < 0 || size_t(sel) >= m_languageIds.size() || m_languageIds[size_t(sel)] == m_initLanguage)
        return;
    if (const wxLanguageInfo* info = wxLocale::GetLanguageInfo(m_languageIds[size_t(sel)]))
        options::WriteIfDifferent(m_host.Config(), "/Options/Localization/LanguageStr", info->CanonicalName);
    m_host.RequestRestart();
}

bool COPInterface::Veto()
{
    // Comes before the three saves, so a failed validation leaves everything unsaved.
    if (!Validate())
        return false;
    m_lookSaved = SaveLook();
    SaveTheme();
    SaveLanguage();
    return true;
}

// Acts once for each saved look. SaveLook had cleared m_previewApplied; without the ApplyPreview
// call, RevertPreview would return early and leave the new look in the live options.
void COPInterface::UndoSave()
{
    if (!m_lookSaved)
        return;
    m_lookSaved = false;
    // The stored look is the old one again, while the program still shows
    // the new one: it is a preview again, which Cancel takes back and the
    // next OK stores.
    ApplyPreview();
}
