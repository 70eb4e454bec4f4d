/*
 * Lets the user pick a day from a month grid painted in a small modal dialog. FilterCalendar holds
 * one date that is both the shown month and the selected day; keys and clicks change it and then
 * repaint the grid or end the dialog. Painting and hit testing both start from the client size and
 * Offset, so they have to agree on the same grid. FluentDatePicker::Select builds the dialog,
 * forwards its keys to the calendar and copies the date out only after OK.
 */
#include "kit/FluentDatePicker.h"

#include "core/kit/CalendarModel.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <memory>

// An invalid date starts the calendar at today, so the other methods can rely on a valid one.
FilterCalendar::FilterCalendar(wxDialog* dialog, const wxDateTime& date)
    : wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_dialog(dialog), m_date(date.IsValid() ? date : wxDateTime::Today())
{
    SetFont(GetInterfaceFont());
    SetName(_("Select date"));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const int c = CellSize();
    // Seven weekdays across; down, a title row, a row of weekday names and six rows of days,
    // enough for 31 days after six empty cells. A cell of 38 gives 266 by 304.
    SetMinSize(wxSize(7 * c, 8 * c));
    wxDateTime::WeekDay first = wxDateTime::Mon;
    // Falls back to Monday when the locale's first weekday cannot be found out.
    m_firstWeekday = wxDateTime::GetFirstWeekDay(&first) ? int(first) : int(wxDateTime::Mon);
    Bind(wxEVT_PAINT, &FilterCalendar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &FilterCalendar::OnClick, this);
    Bind(wxEVT_KEY_DOWN, &FilterCalendar::OnKey, this);
    const auto refresh = [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    };
    Bind(wxEVT_SET_FOCUS, refresh);
    Bind(wxEVT_KILL_FOCUS, refresh);
}

// Sets the minimum size only; OnPaint divides the actual client size, so the two can differ.
int FilterCalendar::CellSize() const { return FromDIPScaled(this, 38); }

int FilterCalendar::Offset() const
{
    // Weekdays count from Sunday as 0, so a month starting on a Wednesday passes 3, and a week
    // starting on Monday passes 1.
    const wxDateTime first(1, m_date.GetMonth(), m_date.GetYear());
    return FirstCellOffset(int(first.GetWeekDay()), m_firstWeekday);
}

void FilterCalendar::ChangeMonth(int delta)
{
    // The selection moves along with the shown month, since one date stands for both.
    m_date = AddCalendarMonths(m_date, delta);
    Refresh();
}

void FilterCalendar::End(int code)
{
    // EndModal may be called only while the dialog runs modally; otherwise the result is just
    // stored as its return code.
    if (m_dialog->IsModal())
        m_dialog->EndModal(code);
    else
        m_dialog->SetReturnCode(code);
}

// Reached from the panel's own key event and from the dialog's key hook. A key handled in the hook
// is not skipped, so it does not arrive here a second time; unhandled keys go on to the usual
// processing.
void FilterCalendar::OnKey(wxKeyEvent& event)
{
    const CalendarKeyResult r = CalendarKey(m_date, event.GetKeyCode());
    switch (r.kind) {
    case CalendarKeyResult::Unhandled:
        event.Skip();
        return;
    case CalendarKeyResult::Moved:
        m_date = r.date;
        Refresh();
        return;
    case CalendarKeyResult::Accept:
        End(wxID_OK);
        return;
    case CalendarKeyResult::Cancel:
        End(wxID_CANCEL);
        return;
    }
}

void FilterCalendar::OnClick(wxMouseEvent& event)
{
    SetFocus();
    const wxSize cs = GetClientSize();
    const CalendarHit hit = HitTestCalendar(event.GetX(), event.GetY(), cs.x, cs.y, Offset(),
                                            wxDateTime::GetNumberOfDays(m_date.GetMonth(), m_date.GetYear()));
    switch (hit.kind) {
    case CalendarHit::PreviousMonth:
        ChangeMonth(-1);
        break;
    case CalendarHit::NextMonth:
        ChangeMonth(1);
        break;
    case CalendarHit::Day:
        // SetDay needs a day that the shown month has, and the hit test above is given that
        // month's length. A click on a day selects and accepts it in one step.
        m_date.SetDay(wxDateTime::wxDateTime_t(hit.day));
        Refresh();
        End(wxID_OK);
        break;
    case CalendarHit::None:
        break;
    }
}

void FilterCalendar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    const wxSize cs = GetClientSize();
    // Whole pixels only: a width of 270 gives columns of 38, and the remaining 4 pixels stay empty
    // at the right edge.
    const int cw = cs.x / 7, ch = cs.y / 8;
    dc.SetBackground(wxBrush(ToWx(theme.SurfaceBackground)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxTRANSPARENT);
    const auto centred = [&](const wxString& text, const wxRect& cell) {
        const wxSize e = dc.GetTextExtent(text);
        dc.DrawText(text, cell.x + (cell.width - e.x) / 2, cell.y + (cell.height - e.y) / 2);
    };

    dc.SetTextForeground(ToWx(theme.Text));
    centred(wxString(wxUniChar(0x2039)), wxRect(0, 0, cw, ch));
    const wxString title = m_date.Format("%B %Y");
    const int tw = dc.GetTextExtent(title).x;
    // Centred between the two arrow cells: with a width of 266, cells of 38 and a title of 90, it
    // starts at 38 + (266 - 76 - 90) / 2 = 88.
    dc.DrawText(title, cw + (cs.x - 2 * cw - tw) / 2, (ch - dc.GetCharHeight()) / 2);
    centred(wxString(wxUniChar(0x203A)), wxRect(6 * cw, 0, cw, ch));

    dc.SetTextForeground(ToWx(theme.SecondaryText));
    for (int i = 0; i < 7; ++i) {
        // The remainder wraps past Saturday: with Monday (1) first, the last column is (1 + 6) % 7
        // = 0, Sunday.
        const auto wd = wxDateTime::WeekDay((m_firstWeekday + i) % 7);
        centred(wxDateTime::GetWeekDayName(wd, wxDateTime::Name_Abbr), wxRect(i * cw, ch, cw, ch));
    }

    const int days = wxDateTime::GetNumberOfDays(m_date.GetMonth(), m_date.GetYear());
    const int offset = Offset();
    const wxDateTime today = wxDateTime::Today();
    // The year is compared too, so the same month of another year shows no mark for today.
    const bool todayShown = today.GetMonth() == m_date.GetMonth() && today.GetYear() == m_date.GetYear();
    std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)};
    if (gc)
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    const double radius = FromDIP(5);
    for (int day = 1; day <= days; ++day) {
        const CalendarCell cell = DayCell(day, offset);
        const wxRect r(cell.column * cw, cell.row * ch, cw, ch);
        wxRect plate = r;
        // Shrinks the plate inside its cell, so that neighbouring days keep a gap while the number
        // is still centred in the full cell.
        plate.Deflate(FromDIP(3));
        const bool selected = day == m_date.GetDay();
        // A selected today gets only the filled plate, not the outline as well.
        const bool isToday = todayShown && day == today.GetDay() && !selected;
        if (selected || isToday) {
            const wxPen pen = isToday ? wxPen(ToWx(theme.Accent), 1) : *wxTRANSPARENT_PEN;
            const wxBrush brush = selected ? wxBrush(ToWx(theme.Accent)) : *wxTRANSPARENT_BRUSH;
            if (gc) {
                gc->SetPen(pen);
                gc->SetBrush(brush);
                // Only the outline is shifted by half a pixel and drawn one pixel smaller, which
                // keeps its line sharp and inside the plate; the filled plate has no pen and uses
                // the full size.
                const double o = isToday && !gc->OffsetEnabled() ? 0.5 : 0.0;
                gc->DrawRoundedRectangle(plate.x + o, plate.y + o, plate.width - (isToday ? 1 : 0),
                                         plate.height - (isToday ? 1 : 0), radius);
            } else {
                dc.SetPen(pen);
                dc.SetBrush(brush);
                dc.DrawRoundedRectangle(plate, radius);
            }
        }
        dc.SetTextForeground(ToWx(selected ? theme.TextOnAccent() : theme.Text));
        centred(wxString::Format("%d", day), r);
    }
}

// The date is the starting value on entry and the choice on return. It stays untouched, even if
// invalid, when the user cancels.
bool FluentDatePicker::Select(wxWindow* parent, wxDateTime& date)
{
    wxDialog dlg(parent, wxID_ANY, _("Select date"), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU, "dialog");
    dlg.SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(&dlg);
    // After the frame theming, which gives windows their window colour: the
    // margin around the calendar is the calendar's surface.
    dlg.SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
    auto* calendar = new FilterCalendar(&dlg, date);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(calendar, 0, wxALL, dlg.FromDIP(8));
    // The fit takes the calendar's minimum size plus the margin, and has to come before centring,
    // which needs the final size.
    dlg.SetSizerAndFit(sizer);
    dlg.CentreOnParent(wxBOTH);
    dlg.Bind(wxEVT_INIT_DIALOG, [calendar](wxInitDialogEvent& e) {
        calendar->SetFocus();
        e.Skip();
    });
    // The hook sees keys before the focused window does, so the calendar's keys work wherever the
    // focus is in the dialog.
    dlg.Bind(wxEVT_CHAR_HOOK, [calendar](wxKeyEvent& e) { calendar->OnKey(e); });
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Read while the dialog still exists: the calendar is its child and is destroyed with it on
    // return.
    date = calendar->GetDate();
    return true;
}
