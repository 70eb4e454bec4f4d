/*
 * Lets the user set a start and an end date, either of which may stay open, and accepts them only
 * as a valid range. An invalid wxDateTime stands for an open end. Picking, clearing and SetDates
 * change m_from and m_to first and then call UpdateLabels, which keeps the two buttons in step
 * with them; the range is checked only on Apply.
 */
#include "history/DateRangeDlg.h"

#include "core/history/DatePresets.h"
#include "kit/FluentDatePicker.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/MessageBox.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// %x is the date format of the current locale.
wxString FormatShortDate(const wxDateTime& date) { return date.Format("%x"); }

DateRangeDlg::DateRangeDlg(wxWindow* parent, const wxDateTime& from, const wxDateTime& to)
    : wxDialog(parent, wxID_ANY, _("Date range"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_from(from), m_to(to)
{
    ShowWarning = [this](const wxString& message) {
        ShowMessageBox(message, _("Date range"), wxOK | wxICON_WARNING, this);
    };
    PickDate = [this](wxDateTime& date) { return FluentDatePicker::Select(this, date); };
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIPScaled(this, 16);
    auto* grid = new wxFlexGridSizer(3, gap, gap);
    grid->AddGrowableCol(1);
    // Adds exactly three cells, one full row of the three-column grid. The date button stays blank
    // until UpdateLabels.
    const auto row = [&](const wxString& caption, wxWindowID pick, wxWindowID clear) {
        grid->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL);
        auto* b = new wxButton(this, pick, wxString());
        b->SetMinSize(wxSize(FromDIPScaled(this, 240), -1));
        grid->Add(b, 1, wxEXPAND);
        grid->Add(new wxButton(this, clear, _("Clear")), 0);
        return b;
    };
    m_fromButton = row(_("From:"), ID_FROM, ID_CLEAR_FROM);
    m_toButton = row(_("Through:"), ID_TO, ID_CLEAR_TO);
    top->Add(grid, 0, wxEXPAND | wxALL, gap);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Named for what it clears: beside the two of the rows it is not
    // otherwise told from them.
    buttons->Add(new wxButton(this, ID_CLEAR_BOTH, _("Clear both")), 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, _("Apply")), 0, wxRIGHT, FromDIPScaled(this, 8));
    buttons->Add(new wxButton(this, wxID_CANCEL), 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizer(top);

    Bind(wxEVT_BUTTON, &DateRangeDlg::OnPick, this, ID_FROM);
    Bind(wxEVT_BUTTON, &DateRangeDlg::OnPick, this, ID_TO);
    // Binds a range of ids, so ID_CLEAR_TO must stay between ID_CLEAR_FROM and ID_CLEAR_BOTH.
    Bind(wxEVT_BUTTON, &DateRangeDlg::OnClear, this, ID_CLEAR_FROM, ID_CLEAR_BOTH);
    Bind(wxEVT_BUTTON, &DateRangeDlg::OnApply, this, wxID_OK);

    // Comes before SetSizeHints, so that the dialog is fitted to the real captions.
    UpdateLabels();
    top->SetSizeHints(this);
    CentreOnParent();
}

void DateRangeDlg::SetDates(const wxDateTime& from, const wxDateTime& to)
{
    m_from = from;
    m_to = to;
    UpdateLabels();
}

void DateRangeDlg::UpdateLabels()
{
    const auto text = [](const wxDateTime& d) {
        return datefilter::WithMenuMark(d.IsValid() ? FormatShortDate(d) : _("Any date"));
    };
    m_fromButton->SetLabel(text(m_from));
    m_toButton->SetLabel(text(m_to));
}

void DateRangeDlg::OnPick(wxCommandEvent& event)
{
    wxDateTime& date = event.GetId() == ID_FROM ? m_from : m_to;
    // The picker works on a copy, so a cancelled pick leaves the date as it was. An open end
    // starts from today.
    wxDateTime picked = date.IsValid() ? date : wxDateTime::Today();
    if (PickDate(picked)) {
        // Drops the time of day: 14:30 becomes 00:00, so that the same day picked for both ends
        // compares as equal.
        date = picked.GetDateOnly();
        UpdateLabels();
    }
}

void DateRangeDlg::OnClear(wxCommandEvent& event)
{
    // Each test names the one button that spares this date, so ID_CLEAR_BOTH passes both.
    if (event.GetId() != ID_CLEAR_TO)
        m_from = wxDateTime();
    if (event.GetId() != ID_CLEAR_FROM)
        m_to = wxDateTime();
    UpdateLabels();
}

void DateRangeDlg::OnApply(wxCommandEvent&)
{
    if (!datefilter::IsValidRange(m_from, m_to)) {
        ShowWarning(_("The start date must not be later than the end date."));
        return;
    }
    // EndModal is allowed only while the dialog runs modally; otherwise just the return code is
    // set and the window stays open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}
