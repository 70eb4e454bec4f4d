#pragma once

// The "Date range" dialog of the history's date filter: a start and an end
// date, each optional; an end before the start is refused.

#include <wx/datetime.h>
#include <wx/dialog.h>

#include <functional>

class wxButton;

// The locale's short date ("%x") of a date in local time.
wxString FormatShortDate(const wxDateTime& date);

class DateRangeDlg : public wxDialog
{
public:
    enum
    {
        ID_FROM = 11360,
        ID_TO,
        ID_CLEAR_FROM,
        ID_CLEAR_TO,
        ID_CLEAR_BOTH,
    };

    DateRangeDlg(wxWindow* parent, const wxDateTime& from, const wxDateTime& to);

    const wxDateTime& From() const { return m_from; }
    const wxDateTime& To() const { return m_to; }
    void SetDates(const wxDateTime& from, const wxDateTime& to);

    // The refusal of an end before the start; tests watch it.
    void SetShowWarning(std::function<void(const wxString& message)> value) { ShowWarning = std::move(value); }
    // Picks a day for a date button; true when one was picked.
    void SetPickDate(std::function<bool(wxDateTime& date)> value) { PickDate = std::move(value); }

    wxButton* FromButton() const { return m_fromButton; }
    wxButton* ToButton() const { return m_toButton; }

private:
    std::function<bool(wxDateTime& date)> PickDate;
    std::function<void(const wxString& message)> ShowWarning;
    void UpdateLabels();
    void OnPick(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);

    wxDateTime m_from;
    wxDateTime m_to;
    wxButton* m_fromButton = nullptr;
    wxButton* m_toButton = nullptr;
};
