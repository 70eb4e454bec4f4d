#pragma once

// Rows the option pages build their cards from, on top of the kit's
// settings cards: a text box row, a description under a card, a toggle
// row with an optional description, a choice row and the card's closing
// spacer. Lengths are scaled by the interface scale.

#include "kit/SettingsUi.h"

#include <wx/arrstr.h>

class FluentComboBox;
class FluentToggle;
class wxTextCtrl;

namespace optionrows {

// A labelled text box; the box is named `name` + "Field", its editor
// `name`. Returns the editor, through which the text is read and written.
wxTextCtrl* AddTextRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& label,
                       const wxString& name, int id, const wxString& description);
// A wrapping secondary text as the card's next item.
wxStaticText* AddCardDescription(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& text);
// A full-width toggle, with its description below when there is one.
FluentToggle* AddToggleRow(wxScrolledWindow* page, FluentSettingsCard* card, const wxString& label,
                           const wxString& name, const wxString& description);
// A labelled read-only choice; the first entry is selected.
FluentComboBox* AddChoiceRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& label,
                             const wxArrayString& entries, const wxString& name, const wxString& description);
// The 8-pixel spacer that ends a card.
void AddScaledSpacer(wxWindow* window);

} // namespace optionrows
