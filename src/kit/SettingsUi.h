#pragma once

// Builders of settings pages: a scrolled page, themed cards on it, rows of
// title, description and control, toggle rows, and labels that wrap to the
// width they get. Labels and toggles report height changes to the page,
// which lays itself out once per burst of them.

#include "kit/SettingsLayoutEvent.h"

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

class FluentToggle;

class FluentSettingsCard : public wxPanel
{
public:
    explicit FluentSettingsCard(wxWindow* parent);
    // A row with a separator line painted under it; rows keep their order.
    void AddSeparatedRow(wxWindow* row) { rows.push_back(row); }
    const std::vector<wxWindow*>& Rows() const { return rows; }

private:
    std::vector<wxWindow*> rows;
    void OnPaint(wxPaintEvent& event);
};

namespace SettingsUi {

struct Row
{
    wxPanel* row = nullptr;
    wxBoxSizer* sizer = nullptr; // the caller's control goes here, right of the texts
};

void InitPage(wxScrolledWindow* page);
FluentSettingsCard* AddCard(wxScrolledWindow* page, wxSizer* pageSizer, const wxString& title, bool boldTitle);
Row AddRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& title, const wxString& description);
FluentToggle* AddToggle(FluentSettingsCard* card, int id, const wxString& label, const wxString& name);
wxStaticText* Label(wxWindow* parent, wxScrolledWindow* page, const wxString& text, bool secondary);

} // namespace SettingsUi
