#pragma once

// A small modal "Select date" dialog with one painted month calendar:
// arrows move the day, Page Up/Down the month, Enter or a click on a day
// accepts, Escape cancels.

#include <wx/datetime.h>
#include <wx/panel.h>

class wxDialog;

class FilterCalendar : public wxPanel
{
public:
    FilterCalendar(wxDialog* dialog, const wxDateTime& date);

    const wxDateTime& GetDate() const { return m_date; }
    int GetFirstWeekday() const { return m_firstWeekday; }
    int CellSize() const;
    // Keys of the calendar and, through the dialog's key hook, of the dialog.
    void OnKey(wxKeyEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnClick(wxMouseEvent& event);
    void ChangeMonth(int delta);
    int Offset() const;
    void End(int code);

    wxDialog* m_dialog;
    wxDateTime m_date;
    int m_firstWeekday = 1;
};

class FluentDatePicker
{
public:
    // True and the picked day in `date` on OK; false and `date` untouched
    // otherwise.
    static bool Select(wxWindow* parent, wxDateTime& date);
};
