// The date picker driven through its modal dialog: Page Down from 31
// January gives the end of February, Escape leaves the date, a click on a
// day picks it and a click before day 1 does nothing; screenshots.

#include "KitShots.h"

#include "core/kit/CalendarModel.h"
#include "kit/FluentDatePicker.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Runs `action` once the picker's dialog is on the screen with the focus
// in its calendar; gives up (and cancels the dialog) after the deadline.
class WhileModal : public wxTimer
{
public:
    // FluentDatePicker::Select blocks in a modal loop, yet timers still fire inside it, so the
    // action reaches the dialog from there. Polling starts here, which means the object has to be
    // built before Select is called.
    explicit WhileModal(std::function<void(wxDialog*, FilterCalendar*)> action) : m_action(std::move(action))
    {
        m_deadline = wxGetLocalTimeMillis() + 8000;
        Start(20);
    }
    // Checked after Select returns: it tells a run where the action took place from one that the
    // deadline ended.
    bool ran = false;

    void Notify() override
    {
        wxDialog* dlg = nullptr;
        // Select creates the dialog itself and the test gets no pointer to it, so it is looked up
        // among the top-level windows. With several modal dialogs the last in the list wins.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = wxDynamicCast(w, wxDialog); d && d->IsModal())
                dlg = d;
        FilterCalendar* cal = nullptr;
        if (dlg)
            for (wxWindow* c : dlg->GetChildren())
                if (auto* f = dynamic_cast<FilterCalendar*>(c))
                    cal = f;
        // Focus matters as much as visibility, because simulated keys go to whichever window holds
        // it.
        if (dlg && cal && dlg->IsShownOnScreen() && cal->HasFocus()) {
            // Stopped before the action runs: the action pumps events itself, and a live timer
            // would enter Notify again and start the action a second time.
            Stop();
            ran = true;
            m_action(dlg, cal);
        } else if (wxGetLocalTimeMillis() > m_deadline) {
            Stop();
            // Ends the modal loop, so a calendar that never gets the focus gives a failed test
            // instead of one that hangs.
            if (dlg)
                dlg->EndModal(wxID_CANCEL);
        }
    }

private:
    std::function<void(wxDialog*, FilterCalendar*)> m_action;
    wxLongLong m_deadline;
};

class DatePicker : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        MakeFrame(wxSize(300, 200), "Dates");
        ShowFrame();
    }
    // The calendar is a grid of 7 columns and 8 rows, with the title and the month arrows in row
    // 0. Half a cell is added to reach the middle: in a client area of 280 by 256, column 3 of row
    // 0 gives (140, 16).
    wxPoint CellCentre(FilterCalendar* cal, int column, int row)
    {
        const wxSize cs = cal->GetClientSize();
        return cal->ClientToScreen(wxPoint(column * (cs.x / 7) + cs.x / 14, row * (cs.y / 8) + cs.y / 16));
    }
};

TEST_P(DatePicker, PageDownFrom31JanuaryGivesEndOfFebruary)
{
    // The time of day, 9:15, is there on purpose: the last check wants it unchanged after the date
    // has moved.
    wxDateTime date(31, wxDateTime::Jan, 2026, 9, 15);
    WhileModal keys([&](wxDialog* dlg, FilterCalendar* cal) {
        const UiTheme& theme = GetUiTheme();
        // Painted: the selected day's plate in Accent.
        const CalendarCell cell = DayCell(31, FirstCellOffset(int(wxDateTime(1, wxDateTime::Jan, 2026).GetWeekDay()),
                                                             cal->GetFirstWeekday()));
        const wxSize cs = cal->GetClientSize();
        Shot shot;
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            // The window manager may still be placing the dialog.
            const wxPoint plate = cal->ClientToScreen(
                wxPoint(cell.column * (cs.x / 7) + cal->FromDIP(6), cell.row * (cs.y / 8) + (cs.y / 8) / 2));
            // The whole dialog is shot on every round, with the plate's position worked out anew,
            // so the picture saved below is the one that passed.
            shot = Capture(ScreenRectOf(dlg));
            return shot.Ok() && shot.At(plate.x, plate.y) == theme.Accent;
        })) << "the selected day was never painted";
        shot.Save(ShotName("datepicker", GetParam()));
        // The margin around the calendar is the calendar's own surface.
        const wxPoint corner = dlg->ClientToScreen(wxPoint(0, 0));
        const wxPoint calendarCorner = cal->ClientToScreen(wxPoint(0, 0));
        // The corner block between dialog and calendar, one pixel short on each side. A calendar
        // 12 pixels in gives a block 10 wide, from 1 to 10.
        const platform::ScreenRect margin{corner.x + 1, corner.y + 1, calendarCorner.x - corner.x - 2,
                                          calendarCorner.y - corner.y - 2};
        ASSERT_GT(margin.width, 0);
        ASSERT_GT(margin.height, 0);
        EXPECT_EQ(shot.CountOther(margin, theme.SurfaceBackground), 0) << "two-tone margin";
        EXPECT_EQ(shot.At(calendarCorner.x + 2, calendarCorner.y + cs.y - 3), theme.SurfaceBackground);
        EXPECT_GE(cal->GetSize().x, 7 * FromDIPScaled(cal, 38));
        wxUIActionSimulator sim;
        // February 2026 has no 31st, so the day is pulled back to the 28th.
        sim.Char(WXK_PAGEDOWN);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return cal->GetDate().GetMonth() == wxDateTime::Feb; }));
        sim.Char(WXK_RETURN);
    });
    EXPECT_TRUE(FluentDatePicker::Select(frame, date));
    EXPECT_TRUE(keys.ran);
    EXPECT_EQ(date, wxDateTime(28, wxDateTime::Feb, 2026, 9, 15));
}

TEST_P(DatePicker, EscapeLeavesTheDateAndArrowsCrossMonths)
{
    // The last day of a month, so that one step to the right has to cross into April.
    const wxDateTime start(31, wxDateTime::Mar, 2026);
    wxDateTime date = start;
    WhileModal keys([&](wxDialog*, FilterCalendar* cal) {
        wxUIActionSimulator sim;
        sim.Char(WXK_RIGHT);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return cal->GetDate() == wxDateTime(1, wxDateTime::Apr, 2026); }));
        sim.Char(WXK_ESCAPE);
    });
    // The calendar already stood on 1 April when Escape came; the caller's date must still be 31
    // March.
    EXPECT_FALSE(FluentDatePicker::Select(frame, date));
    EXPECT_TRUE(keys.ran);
    EXPECT_EQ(date, start);
}

TEST_P(DatePicker, ClickOnADayPicksItAndBlankCellsDoNothing)
{
    wxDateTime date(10, wxDateTime::Feb, 2026);
    WhileModal clicks([&](wxDialog* dlg, FilterCalendar* cal) {
        const int offset = FirstCellOffset(int(wxDateTime(1, wxDateTime::Feb, 2026).GetWeekDay()),
                                           cal->GetFirstWeekday());
        wxUIActionSimulator sim;
        // 1 February 2026 is a Sunday. In a week that starts on Monday six cells before it are
        // blank; in one that starts on Sunday there are none, and this step is skipped.
        if (offset > 0) { // a cell of January
            sim.MouseMove(CellCentre(cal, 0, 2));
            sim.MouseClick();
            testsupport::Settle();
            EXPECT_TRUE(dlg->IsShown());
            EXPECT_EQ(cal->GetDate().GetDay(), 10);
        }
        // The title does nothing; the arrow cell changes the month without closing.
        sim.MouseMove(CellCentre(cal, 3, 0));
        sim.MouseClick();
        testsupport::Settle();
        EXPECT_EQ(cal->GetDate().GetMonth(), wxDateTime::Feb);
        sim.MouseMove(CellCentre(cal, 6, 0));
        sim.MouseClick();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return cal->GetDate().GetMonth() == wxDateTime::Mar; }));
        EXPECT_TRUE(dlg->IsShown());
        // Back to February before the last click, because offset was worked out for that month and
        // would point to a wrong cell in March.
        sim.MouseMove(CellCentre(cal, 0, 0));
        sim.MouseClick();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return cal->GetDate().GetMonth() == wxDateTime::Feb; }));
        const CalendarCell c = DayCell(20, offset);
        sim.MouseMove(CellCentre(cal, c.column, c.row));
        sim.MouseClick();
    });
    // Nothing but the click on the 20th closes the dialog here, so a true result shows that
    // picking a day also accepts it.
    EXPECT_TRUE(FluentDatePicker::Select(frame, date));
    EXPECT_TRUE(clicks.ran);
    EXPECT_EQ(date.GetDay(), 20);
    EXPECT_EQ(date.GetMonth(), wxDateTime::Feb);
}

INSTANTIATE_TEST_SUITE_P(Themes, DatePicker,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}),
                         ParamName);

} // namespace
