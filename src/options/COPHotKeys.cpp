/*
 * Builds the hotkey page and carries its edits to the running program and the configuration.
 * Button edits change only m_edited; Veto registers that list in place of m_committed, stores it
 * and keeps the older list for UndoSave. The other controls are filled from the live options by
 * MyInit and read back by Save, which writes changed values and redraws the affected trees. Save
 * also records the row look it applied, so that UndoSave can strip those numbers and draw the
 * restored ones.
 */
#include "options/COPHotKeys.h"

#include "kit/GuiHelpers.h"
#include "kit/SettingsLayoutEvent.h"

#include "core/options/LiveOptions.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionRules.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentIcons.h"
#include "kit/FluentToggle.h"
#include "kit/GuiHelpers.h"
#include "kit/MyTreeBase.h"
#include "kit/SettingsLayoutEvent.h"
#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"
#include "options/OptionPageRows.h"
#include "options/OptionsHost.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

wxString Paren(const wxString& a, const wxString& b)
{
    return a + " (" + b + ")";
}

// Lets labels reuse translated strings that carry a mnemonic: "&Number of clips" becomes "Number
// of clips". Every ampersand goes, so a doubled one would vanish too instead of leaving a literal
// one.
wxString NoMnemonic(wxString s)
{
    s.Replace("&", "");
    return s;
}

} // namespace

COPHotKeys::COPHotKeys(wxWindow* parent, wxWindowID id, OptionsHost& host) : OptionPage(parent, id, host)
{
    // Both lists start equal, so Veto has nothing to register until an edit. They must be loaded
    // before CreateControls, whose MyInit labels the buttons from m_edited.
    m_committed = LoadHotkeyList(host.Config());
    m_edited = m_committed;
    CreateControls();
}

wxButton* COPHotKeys::HotkeyButton(int action) const
{
    const auto it = m_buttons.find(action);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Null for a name that AddToggle did not register. MyInit and Save use the result without a check,
// so each name they pass needs its AddToggle call in CreateControls.
FluentToggle* COPHotKeys::Toggle(const wxString& name) const
{
    const auto it = m_toggles.find(name);
    return it == m_toggles.end() ? nullptr : it->second;
}

// The name is the key in m_toggles, and Save appends it to "/Options/" for most toggles.
// "UseShortcutsCH" is thus stored as "/Options/UseShortcutsCH", and changing the string would
// leave the stored setting behind.
FluentToggle* COPHotKeys::AddToggle(FluentSettingsCard* card, const wxString& label, const char* name)
{
    FluentToggle* t = SettingsUi::AddToggle(card, wxID_ANY, label, name);
    m_toggles[name] = t;
    return t;
}

// Size and colour are worked out at the call, so a picture already set on a button does not follow
// a later change of scale; ScaleChanged asks for a new one.
wxBitmapBundle COPHotKeys::KeyboardPicture() const
{
    const int side = FromDIPScaled(this, 16);
    return FluentIcons::Get(47, ToWx(GetUiTheme().SecondaryText), wxSize(side, side));
}

void COPHotKeys::ScaleChanged()
{
    for (const auto& [action, button] : m_buttons)
        if (button)
            button->SetBitmap(KeyboardPicture(), wxLEFT);
}

// The window name, such as "Hotkey5" for action 5, and the m_buttons entry both come from the
// action number. An action can therefore have one row on the page: a second would take over the
// map entry, and Relabel would miss the first button.
void COPHotKeys::AddHotkey(FluentSettingsCard* card, int action, const wxString& label, const wxString& description)
{
    SettingsUi::Row row = SettingsUi::AddRow(card, this, label, wxString());
    // A button made without text stays a picture-only button: the text set
    // later would take the icon's place.
    auto* button = new wxButton(row.row, wxID_ANY, _("None"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::Format("Hotkey%d", action));
    button->SetMinSize(wxSize(FromDIPScaled(this, 220), FromDIPScaled(this, 32)));
    button->SetBitmap(KeyboardPicture(), wxLEFT);
    button->SetBitmapMargins(FromDIPScaled(this, 8), 0);
    // Wider than 220 when the icon and a long key name need it: else GTK
    // squeezes them into the button over one another.
    KeepNativeWidth(button, FromDIPScaled(this, 220));
    button->SetToolTip(description.empty() ? label : label + "\n" + description);
    if (!description.empty())
        row.row->SetToolTip(description);
    row.sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    m_buttons[action] = button;
    // The handler outlives this call, so action and label are captured by value. EditHotkey is
    // given m_edited and not m_committed, so a confirmed key waits for Veto to be registered and
    // stored.
    button->Bind(wxEVT_BUTTON, [this, action, label](wxCommandEvent&) {
        if (m_host.EditHotkey(this, m_edited, action, label))
            Relabel(action);
    });
}

void COPHotKeys::SetEditedHotkey(int action, const WindowsHotKey& hotkey)
{
    SetHotkey(m_edited, action, hotkey);
    Relabel(action);
}

// Reads the key back from m_edited instead of taking it as an argument, so the button shows what
// Veto would register.
void COPHotKeys::Relabel(int action)
{
    const WindowsHotKey h = GetHotkey(m_edited, action);
    if (wxButton* b = HotkeyButton(action)) {
        b->SetLabel(h.IsSet() ? h.GetDisplayText() : _("None"));
        // The new text may be wider than the last one. The width is worked out before the layout
        // is notified, since the other order could lay the page out with the old width.
        KeepNativeWidth(b, FromDIPScaled(this, 220));
        NotifySettingsLayoutChanged(b);
    }
}

void COPHotKeys::CreateControls()
{
    const wxString snippets = _("Snippets");
    const wxString plain = _("Plain text");

    FluentSettingsCard* open = SettingsUi::AddCard(this, m_sizer, _("Open"), true);
    // The numbers identify the actions in the hotkey list and do not follow the order on the page.
    // Rows can move but must keep their number: action 6 stands second here, and action 2 opens
    // the next card.
    AddHotkey(open, 1, "Kestrivon", wxString());
    AddHotkey(open, 6, _("Clipboard history"), wxString());
    AddHotkey(open, 7, snippets + " #1", wxString());
    AddHotkey(open, 11, snippets + " #2", wxString());
    AddHotkey(open, 12, snippets + " #3", wxString());
    optionrows::AddScaledSpacer(open);

    FluentSettingsCard* quick = SettingsUi::AddCard(this, m_sizer, _("Quickly copy or paste a clip"), true);
    AddHotkey(quick, 2, _("Previous"), _("Quickly copy the previous clip to the clipboard"));
    AddHotkey(quick, 3, _("Next"), _("Quickly copy the next clip to the clipboard"));
    AddHotkey(quick, 8, Paren(_("Previous"), plain), Paren(_("Quickly copy the previous clip to the clipboard"), plain));
    AddHotkey(quick, 9, Paren(_("Next"), plain), Paren(_("Quickly copy the next clip to the clipboard"), plain));
    AddToggle(quick, _("Automatically paste the clip after Quick Copy (when you release the keys)"),
              "AutomaticalyPasteClipAtQuickCopy");
    optionrows::AddScaledSpacer(quick);

    FluentSettingsCard* menu = SettingsUi::AddCard(this, m_sizer, _("Paste menu"), true);
    AddHotkey(menu, 10, _("Open"), wxString());
    m_menuCount = optionrows::AddTextRow(menu, this, NoMnemonic(_("&Number of clips")), "MenuCountCHItem", wxID_ANY,
                                         wxString());
    m_menuCount->SetToolTip("0 - 30");
    // The position in the list is the stored value, 0 to 2 here: MyInit selects by it and Save
    // writes the selection back. Reordering the entries would change what existing settings mean.
    // The same holds for the positions below.
    wxArrayString modes;
    modes.Add(_("None"));
    modes.Add(_("Top"));
    modes.Add(_("Bottom"));
    m_snippetsMode = optionrows::AddChoiceRow(menu, this, snippets, modes, "MenuSnippetsMode", wxString());
    wxArrayString positions;
    positions.Add(_("In the center"));
    positions.Add(_("Near the caret"));
    m_showPosition = optionrows::AddChoiceRow(menu, this, _("Position"), positions, "MenuShowPosition", wxString());
    optionrows::AddScaledSpacer(menu);

    FluentSettingsCard* shortcuts = SettingsUi::AddCard(this, m_sizer, _("Shortcuts"), true);
    const wxString history = _("Clipboard history");
    AddToggle(shortcuts, Paren(_("Use shortcuts"), history), "UseShortcutsCH");
    AddToggle(shortcuts, Paren(_("Automatically paste "), history), "PasteAfterShrortcutCH");
    AddToggle(shortcuts, Paren(_("Use shortcuts"), snippets), "UseShortcutsSN");
    AddToggle(shortcuts, Paren(_("Automatically paste "), snippets), "PasteAfterShrortcutSN");
    AddToggle(shortcuts, _("Show shortcut labels on the right"), "ShowShortcutLabelsOnRight");
    AddToggle(shortcuts, _("Show shortcut labels only while holding Ctrl"), "ShowShortcutLabelsOnlyWithCtrl");
    SettingsUi::Row listRow = SettingsUi::AddRow(shortcuts, this, _("Shortcuts list"), wxString());
    // One line: the list has no separators, so any wrap breaks a key run
    // and the toolkit marks the break with a hyphen the value does not hold.
    m_shortcutList = new wxTextCtrl(listRow.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ShortcutList");
    // Takes the wider of 220 scaled and the default list's text plus 24 scaled. At a scale of 1,
    // with a text 300 pixels wide, that is max(220, 324) = 324.
    const int width = std::max(FromDIPScaled(this, 220),
                               m_shortcutList->GetTextExtent(kDefaultShortcutList).x + FromDIPScaled(this, 24));
    // A height of its own: the rescale scales it, where the toolkit would
    // keep the height of the larger font.
    m_shortcutList->SetMinSize(wxSize(width, m_shortcutList->GetBestSize().y));
    m_shortcutList->SetToolTip(_("Use 1...0, A...Z. Default: ") + kDefaultShortcutList);
    listRow.sizer->Add(m_shortcutList, 0, wxALIGN_CENTER_VERTICAL);
    optionrows::AddScaledSpacer(shortcuts);

    FluentSettingsCard* advanced = SettingsUi::AddCard(this, m_sizer, _("Advanced"), true);
    // Untranslated, this reads "Monitor clipboard (Enabled\Disabled)". The separator is looked up
    // in a context of its own, so a translation can use another sign.
    AddHotkey(advanced, 13,
              Paren(NoMnemonic(_("&Monitor clipboard")),
                    _("Enabled") + wxGETTEXT_IN_CONTEXT("alternatives", "\\") + _("Disabled")),
              wxString());
    AddHotkey(advanced, 4, _("Paste current clipboard contents as plain text:"), wxString());
    AddHotkey(advanced, 5, _("Smart Capture"),
              _("Use Smart Capture to copy data from an application (instead of Ctrl+C or Ctrl+Insert), even when "
                "clipboard monitoring is disabled. It is also useful for saving a clip with a label.\n\nAvoid "
                "Alt+letter combinations for this hotkey. Ctrl+Shift+C is a good choice."));
    AddToggle(advanced, NoMnemonic(_("&Show menu after Smart Capture")), "AutoShowSmartCaptureMenu");
    optionrows::AddScaledSpacer(advanced);

    // Needs the controls and toggles made above, which it uses without null checks. Layout and
    // FitInside follow because the button labels it sets affect the width of the rows.
    MyInit();
    Layout();
    FitInside();
}

void COPHotKeys::MyInit()
{
    const LiveOptions& live = m_host.Live();
    for (const auto& [action, button] : m_buttons)
        Relabel(action);
    // A stored count beyond the range shows clamped, and OK then stores it clamped.
    const options::KeySpec* count = options::FindKey("/Options/MenuCountCHItem");
    m_menuCount->ChangeValue(wxString::Format("%u", unsigned(options::Clamp(*count, live.MenuCountCHItem))));
    // A stored number outside the list selects nothing here: with three modes, 3 and -1 are both
    // passed over. Save skips a list without a selection, so such a value is not overwritten.
    if (live.MenuSnippetsMode >= 0 && live.MenuSnippetsMode < int64_t(m_snippetsMode->GetCount()))
        m_snippetsMode->SetSelection(int(live.MenuSnippetsMode));
    if (live.MenuShowPosition >= 0 && live.MenuShowPosition < int64_t(m_showPosition->GetCount()))
        m_showPosition->SetSelection(int(live.MenuShowPosition));
    Toggle("AutomaticalyPasteClipAtQuickCopy")->SetValue(live.AutomaticalyPasteClipAtQuickCopy);
    Toggle("UseShortcutsCH")->SetValue(live.UseShortcutsCH);
    Toggle("PasteAfterShrortcutCH")->SetValue(live.PasteAfterShrortcutCH);
    Toggle("UseShortcutsSN")->SetValue(live.UseShortcutsSN);
    Toggle("PasteAfterShrortcutSN")->SetValue(live.PasteAfterShrortcutSN);
    Toggle("ShowShortcutLabelsOnRight")->SetValue(live.ShowShortcutLabelsOnRight);
    Toggle("ShowShortcutLabelsOnlyWithCtrl")->SetValue(live.ShowShortcutLabelsOnlyWithCtrl);
    Toggle("AutoShowSmartCaptureMenu")->SetValue(live.AutoShowSmartCaptureMenu);
    m_shortcutList->ChangeValue(live.ShortcutList);
}

namespace {

// Look is a template parameter because COPHotKeys::RowLook is private: this free function cannot
// name it, but a member can pass it in. The values must follow the field order of RowLook; four of
// the five are bools, so a swap would still compile.
template <class Look> Look RowLookOf(const LiveOptions& live)
{
    return {live.UseShortcutsCH, live.UseShortcutsSN, live.ShortcutList, live.ShowShortcutLabelsOnRight,
            live.ShowShortcutLabelsOnlyWithCtrl};
}

// Reverse of RowLookOf. It touches the live options and not the configuration, so UndoRowLook can
// put a look in force for a moment.
template <class Look> void SetRowLook(LiveOptions& live, const Look& look)
{
    live.UseShortcutsCH = look.historyNumbers;
    live.UseShortcutsSN = look.snippetNumbers;
    live.ShortcutList = look.keys;
    live.ShowShortcutLabelsOnRight = look.labelsRight;
    live.ShowShortcutLabelsOnlyWithCtrl = look.labelsWithCtrl;
}

} // namespace

// Registers before it stores: when ApplyHotkeys refuses, the configuration and both committed
// lists are untouched, and the edit stays in m_edited for another try.
bool COPHotKeys::Veto()
{
    if (m_edited == m_committed)
        return true;
    if (!m_host.ApplyHotkeys(this, m_edited, m_committed))
        return false;
    SaveHotkeyList(m_host.Config(), m_edited);
    // The old list is kept before m_committed is overwritten, else UndoSave would have nothing to
    // go back to.
    m_committedBefore = m_committed;
    m_committed = m_edited;
    return true;
}

// The row look is undone ahead of the hotkey check, since Save may have changed rows while no
// hotkey was edited. m_edited keeps the user's list, so once the old one is back in force the two
// differ and the next OK registers the edit anew.
void COPHotKeys::UndoSave()
{
    UndoRowLook();
    if (!m_committedBefore)
        return;
    // Copied and cleared before the call, so a second UndoSave does not try the old list again,
    // even after a refusal.
    const CHotkeList before = *m_committedBefore;
    m_committedBefore.reset();
    // Refused (another client took a key meanwhile): the user is told, and
    // the list in force stays the one committed.
    if (m_host.ApplyHotkeys(this, before, m_committed))
        m_committed = before;
}

void COPHotKeys::UndoRowLook()
{
    if (!m_rowsApplied)
        return;
    const RowLook applied = *m_rowsApplied;
    m_rowsApplied.reset();
    // The live options are back already; the numbers drawn as Save applied
    // go first, as they do when Save changes them.
    LiveOptions& live = m_host.Live();
    const RowLook stored = RowLookOf<RowLook>(live);
    const std::vector<MyTreeBase*> trees = m_host.AllTabTrees();
    // Say Save turned the history numbers on and the rollback turned them off. The trees still
    // draw them, so UseShortcutsCH is true again while they are removed, and false for the redraw
    // below.
    SetRowLook(live, applied);
    for (MyTreeBase* tree : trees)
        tree->ResetNumberIcon();
    SetRowLook(live, stored);
    for (MyTreeBase* tree : trees) {
        // As in Save, a changed key list needs new images, and they must exist before
        // ChangeNumberIcon puts them on the rows.
        if (applied.keys != stored.keys)
            tree->CreateImageList();
        tree->ChangeNumberIcon();
        tree->Refresh(false);
    }
    if (applied.labelsRight != stored.labelsRight || applied.labelsWithCtrl != stored.labelsWithCtrl)
        m_host.UpdateShortcutLabelsState();
}

void COPHotKeys::Save()
{
    wxConfigBase& config = m_host.Config();
    LiveOptions& live = m_host.Live();
    // Taken before anything below writes to the live options, so that the comparison at the end
    // sees the whole change.
    const RowLook rowsBefore = RowLookOf<RowLook>(live);
    m_rowsApplied.reset();
    const auto writeInt = [&](const char* key, int64_t& option, int value) {
        if (value == option)
            return;
        option = value;
        options::WriteIfDifferent(config, key, int64_t(value));
    };
    // Returns true only when the value changed, which tells the caller whether to redraw. The live
    // option already holds the new value by then.
    const auto writeBool = [&](const char* name, bool& option) {
        const bool value = Toggle(name)->GetValue();
        if (value == option)
            return false;
        option = value;
        options::WriteIfDifferent(config, wxString("/Options/") + name, value);
        return true;
    };

    if (m_snippetsMode->GetSelection() != wxNOT_FOUND)
        writeInt("/Options/MenuSnippetsMode", live.MenuSnippetsMode, m_snippetsMode->GetSelection());
    if (m_showPosition->GetSelection() != wxNOT_FOUND)
        writeInt("/Options/MenuShowPosition", live.MenuShowPosition, m_showPosition->GetSelection());
    // Text that does not parse as a count leaves both the live and the stored value as they were.
    if (const auto count = options::ParseMenuCount(m_menuCount->GetValue()))
        writeInt("/Options/MenuCountCHItem", live.MenuCountCHItem, *count);

    writeBool("AutomaticalyPasteClipAtQuickCopy", live.AutomaticalyPasteClipAtQuickCopy);
    writeBool("AutoShowSmartCaptureMenu", live.AutoShowSmartCaptureMenu);

    if (writeBool("UseShortcutsCH", live.UseShortcutsCH)) {
        if (MyTreeBase* tree = m_host.CatchTabTree()) {
            if (live.UseShortcutsCH)
                tree->ChangeNumberIcon();
            else
                tree->ResetNumberIcon();
            tree->Refresh(false);
        }
    }
    writeBool("PasteAfterShrortcutCH", live.PasteAfterShrortcutCH);
    // Compared here rather than through the result of writeBool, because the old numbers must be
    // removed while the live option still has its old value. The order is reset, write, change,
    // refresh.
    if (Toggle("UseShortcutsSN")->GetValue() != live.UseShortcutsSN) {
        const std::vector<MyTreeBase*> trees = m_host.SnippetTabTrees();
        for (MyTreeBase* tree : trees)
            tree->ResetNumberIcon();
        writeBool("UseShortcutsSN", live.UseShortcutsSN);
        for (MyTreeBase* tree : trees) {
            tree->ChangeNumberIcon();
            tree->Refresh(false);
        }
    }
    writeBool("PasteAfterShrortcutSN", live.PasteAfterShrortcutSN);

    // Compared after normalising, so a text that only differs in a way the normalising removes
    // causes no write and no rebuilt images.
    const wxString list = options::NormaliseShortcutList(m_shortcutList->GetValue());
    if (list != live.ShortcutList) {
        const std::vector<MyTreeBase*> trees = m_host.AllTabTrees();
        for (MyTreeBase* tree : trees)
            tree->ResetNumberIcon();
        live.ShortcutList = list;
        options::WriteIfDifferent(config, "/Options/ShortcutList", list);
        for (MyTreeBase* tree : trees) {
            tree->CreateImageList();
            tree->ChangeNumberIcon();
            tree->Refresh(false);
        }
    }

    // Both flags reach the live options before the host is told, so UpdateShortcutLabelsState runs
    // once and never sees one new value beside one old.
    const bool right = Toggle("ShowShortcutLabelsOnRight")->GetValue();
    const bool withCtrl = Toggle("ShowShortcutLabelsOnlyWithCtrl")->GetValue();
    if (right != live.ShowShortcutLabelsOnRight || withCtrl != live.ShowShortcutLabelsOnlyWithCtrl) {
        live.ShowShortcutLabelsOnRight = right;
        live.ShowShortcutLabelsOnlyWithCtrl = withCtrl;
        options::WriteIfDifferent(config, "/Options/ShowShortcutLabelsOnRight", right);
        options::WriteIfDifferent(config, "/Options/ShowShortcutLabelsOnlyWithCtrl", withCtrl);
        m_host.UpdateShortcutLabelsState();
        for (MyTreeBase* tree : m_host.AllTabTrees())
            tree->Refresh(false);
    }
    // Stays empty when the look ends as it began, and UndoRowLook then returns at once.
    if (const RowLook now = RowLookOf<RowLook>(live); !(now == rowsBefore))
        m_rowsApplied = now;
}
