/*
 * Adds rows to a settings card and hands back the control inside, so a page reads and writes its
 * value directly. Text and choice rows let SettingsUi::AddRow build the label side and append
 * their control to the row's sizer; toggle rows and descriptions go straight into the card's
 * sizer. Long texts get a small minimum width so that they wrap instead of widening the page.
 */
#include "options/OptionPageRows.h"

#include "kit/FluentComboBox.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <algorithm>

namespace optionrows {

namespace {

// A row's texts wrap to the width they get; a long description must not
// widen the page (and with it the dialog).
void CapTextWidths(wxWindow* row)
{
    // Only direct children that are static texts and ask for more than the cap are lowered;
    // shorter labels keep their natural width. A height of -1 leaves the height open.
    const int cap = FromDIPScaled(row, 240);
    for (wxWindow* child : row->GetChildren())
        if (auto* text = wxDynamicCast(child, wxStaticText); text && text->GetMinSize().x > cap)
            text->SetMinSize(wxSize(cap, -1));
}

} // namespace

wxTextCtrl* AddTextRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& label,
                       const wxString& name, int id, const wxString& description)
{
    SettingsUi::Row row = SettingsUi::AddRow(card, page, label, description);
    CapTextWidths(row.row);
    auto* box = new FluentTextCtrl(row.row, id, wxString(), 0);
    box->ApplyStyle(row.row->GetFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    box->SetName(name + "Field");
    box->GetEditor()->SetName(name);
    // Only the width is replaced; the box keeps its own minimum height.
    box->SetMinSize(wxSize(FromDIPScaled(card, 150), box->GetMinSize().y));
    row.sizer->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    return box->GetEditor();
}

wxStaticText* AddCardDescription(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& text)
{
    wxStaticText* label = SettingsUi::Label(card, page, text, true);
    // It wraps to the width the card gets; it must not widen the card.
    label->SetMinSize(wxSize(FromDIPScaled(card, 240), -1));
    card->GetSizer()->Add(label, 0, wxEXPAND | wxALL, FromDIPScaled(card, 16));
    return label;
}

FluentToggle* AddToggleRow(wxScrolledWindow* page, FluentSettingsCard* card, const wxString& label,
                           const wxString& name, const wxString& description)
{
    wxWindow* item = nullptr;
    FluentToggle* toggle = nullptr;
    // Without a description the toggle itself is the row. With one, a panel holds both, so that in
    // either case the card has a single window to lay out and to pass to AddSeparatedRow.
    if (description.empty()) {
        toggle = new FluentToggle(card, wxID_ANY, label);
        toggle->SetFont(card->GetFont());
        toggle->SetName(name);
        item = toggle;
    } else {
        auto* panel = new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                                  "panel");
        panel->SetFont(card->GetFont());
        panel->SetBackgroundColour(card->GetBackgroundColour());
        panel->SetForegroundColour(card->GetForegroundColour());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(sizer);
        toggle = new FluentToggle(panel, wxID_ANY, label);
        toggle->SetFont(panel->GetFont());
        toggle->SetName(name);
        sizer->Add(toggle, 0, wxEXPAND);
        wxStaticText* desc = SettingsUi::Label(panel, page, description, true);
        desc->SetMinSize(wxSize(FromDIPScaled(card, 240), -1));
        sizer->Add(desc, 0, wxEXPAND | wxBOTTOM, FromDIPScaled(card, 12));
        item = panel;
    }
    card->GetSizer()->Add(item, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIPScaled(card, 16));
    card->AddSeparatedRow(item);
    card->GetSizer()->AddSpacer(1);
    return toggle;
}

FluentComboBox* AddChoiceRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& label,
                             const wxArrayString& entries, const wxString& name, const wxString& description)
{
    SettingsUi::Row row = SettingsUi::AddRow(card, page, label, description);
    CapTextWidths(row.row);
    auto* combo = new FluentComboBox(row.row, wxID_ANY, entries);
    // An empty list has no entry 0 to select, so the combo is then left without this selection.
    if (!entries.empty())
        combo->SetSelection(0);
    combo->SetName(name);
    combo->SetAccessibleName(label);
    int widest = 0;
    {
        wxClientDC dc(combo);
        dc.SetFont(combo->GetFont());
        for (const wxString& e : entries)
            widest = std::max(widest, dc.GetTextExtent(e).x);
    }
    // The widest entry plus 46 for the space around it, but at least 160: unscaled, a widest entry
    // of 90 pixels gives 136 and so 160, while 150 gives 196.
    const int width = std::max(widest + FromDIPScaled(card, 46), FromDIPScaled(card, 160));
    combo->SetMinSize(wxSize(width, -1));
    row.sizer->Add(combo, 0, wxALIGN_CENTER_VERTICAL);
    return combo;
}

void AddScaledSpacer(wxWindow* window)
{
    // A window without a sizer is left as it is.
    if (wxSizer* sizer = window->GetSizer())
        sizer->AddSpacer(FromDIPScaled(window, 8));
}

} // namespace optionrows
