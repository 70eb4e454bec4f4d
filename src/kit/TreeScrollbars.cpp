#include "kit/TreeScrollbars.h"

#include "kit/MyTreeBase.h"

#include <algorithm>
#include <cstdint>

void TreeScrollbars::ScheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    m_list.CallAfter([this] {
        if (m_pending)
            UpdateScrollbar();
    });
}

void TreeScrollbars::UpdateScrollbar()
{
    m_pending = false;
    const size_t count = m_list.m_tree.RowCount();
    const int h = m_list.GetClientSize().y;
    m_list.m_firstRow = ClampFirstRow((long long)m_list.m_firstRow, count, h, m_list.m_rowHeight);
    const int page = FullRowsPerPage(h, m_list.m_rowHeight);
    const int range = int(std::min<size_t>(count, size_t(INT32_MAX)));
    const ScrollbarState want = range <= page ? ScrollbarState{0, 1, 1}
                                              : ScrollbarState{int(m_list.m_firstRow), page, range};
    // Setting the same values again is not free: GTK shows its overlay
    // scroll bar for any adjustment change and then fades it out, and
    // every frame of that fade repaints the strip under it.
    const ScrollbarState now{m_list.GetScrollPos(wxVERTICAL), m_list.GetScrollThumb(wxVERTICAL),
                             m_list.GetScrollRange(wxVERTICAL)};
    if (now == want)
        return;
    if (range <= page)
        m_list.SetScrollbar(wxVERTICAL, 0, 0, 0);
    else
        m_list.SetScrollbar(wxVERTICAL, want.pos, want.page, want.range);
    UpdateHorizontalScrollbar();
}

int TreeScrollbars::ContentWidth() const
{
    int widest = 0;
    const size_t last = m_list.m_firstRow + size_t(m_list.GetRowsPerPage()) + 1;
    for (size_t row = m_list.m_firstRow; row <= last; ++row) {
        const ListNode* n = m_list.m_tree.RowAt(row);
        if (!n)
            break;
        widest = std::max(widest, m_list.TextX(n) + m_list.m_scrollX + m_list.Dip(kLabelRoom));
    }
    return widest;
}

void TreeScrollbars::UpdateHorizontalScrollbar()
{
    const int width = m_list.GetClientSize().x;
    const int content = ContentWidth();
    const int x = content <= width ? 0 : std::clamp(m_list.m_scrollX, 0, content - width);
    if (x != m_list.m_scrollX) {
        m_list.m_scrollX = x;
        m_list.Refresh(false);
    }
    // As for the vertical bar: the same values again would flash GTK's
    // overlay bar.
    const ScrollbarState want = content <= width ? ScrollbarState{0, 0, 0} : ScrollbarState{x, width, content};
    const ScrollbarState now{m_list.GetScrollPos(wxHORIZONTAL), m_list.GetScrollThumb(wxHORIZONTAL),
                             m_list.GetScrollRange(wxHORIZONTAL)};
    if (now != want)
        m_list.SetScrollbar(wxHORIZONTAL, want.pos, want.page, want.range);
}

void TreeScrollbars::OnSize(wxSizeEvent& event)
{
    // The focused row stays in view when it was in view before, or when the
    // list had no height yet: a list filled before its window took its size
    // (every start) would otherwise leave the newest row just out of view.
    // The toolkit sends size events that change nothing (a scroll bar
    // update, a parent's layout): nothing to lay out or repaint then.
    const wxSize client = m_list.GetClientSize();
    if (client == m_viewSize) {
        event.Skip();
        return;
    }
    const int oldHeight = m_viewSize.y;
    m_viewSize = client;
    const long long focusRow = m_list.m_tree.focused ? m_list.m_tree.RowOf(m_list.m_tree.focused) : -1;
    const long long first = (long long)m_list.m_firstRow;
    const long long fullRows = FullRowsPerPage(oldHeight, m_list.m_rowHeight);
    const bool placed = oldHeight >= m_list.m_rowHeight;
    const bool keep = focusRow >= 0 && (!placed || (focusRow >= first && focusRow < first + fullRows));
    const size_t count = m_list.m_tree.RowCount();
    const bool lastInView = placed && count > 0 && m_list.KeepsLastRowInView() && first + fullRows >= (long long)count;
    UpdateScrollbar();
    if (lastInView)
        m_list.ScrollToRowFrom((long long)count, false);
    // The focused row in view before stays in view, also where the last
    // row has to give way.
    if (keep)
        m_list.EnsureVisible(m_list.Id(m_list.m_tree.focused));
    // A scroll bar shown or hidden just now changes the height the rows
    // were placed in, and no size event may follow before the next real
    // change (a toolbar that grows as a restarted window first shows): that
    // change is judged against the height the rows were placed in.
    m_viewSize = m_list.GetClientSize();
    m_list.Refresh(false);
    event.Skip();
}

void TreeScrollbars::OnScroll(wxScrollWinEvent& event)
{
    const wxEventType t = event.GetEventType();
    if (event.GetOrientation() == wxHORIZONTAL) {
        const int page = std::max(m_list.Dip(kHorizontalLine), m_list.GetClientSize().x - m_list.Dip(kHorizontalLine));
        int x = m_list.m_scrollX;
        if (t == wxEVT_SCROLLWIN_TOP)
            x = 0;
        else if (t == wxEVT_SCROLLWIN_BOTTOM)
            x = INT32_MAX / 2;
        else if (t == wxEVT_SCROLLWIN_LINEUP)
            x -= m_list.Dip(kHorizontalLine);
        else if (t == wxEVT_SCROLLWIN_LINEDOWN)
            x += m_list.Dip(kHorizontalLine);
        else if (t == wxEVT_SCROLLWIN_PAGEUP)
            x -= page;
        else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
            x += page;
        else
            x = event.GetPosition();
        m_list.ScrollHorizontallyTo(x);
        return;
    }
    if (event.GetOrientation() != wxVERTICAL)
        return;
    const long long page = std::max(1, m_list.GetRowsPerPage() - 1);
    long long first = (long long)m_list.m_firstRow;
    if (t == wxEVT_SCROLLWIN_TOP)
        first = 0;
    else if (t == wxEVT_SCROLLWIN_BOTTOM)
        first = (long long)m_list.m_tree.RowCount();
    else if (t == wxEVT_SCROLLWIN_LINEUP)
        first -= 1;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN)
        first += 1;
    else if (t == wxEVT_SCROLLWIN_PAGEUP)
        first -= page;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
        first += page;
    else
        first = event.GetPosition();
    m_list.StopHoverTimer();
    m_list.ScrollToRow(first);
}

void TreeScrollbars::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL && event.GetWheelDelta() != 0) {
        m_list.ScrollHorizontallyTo(m_list.m_scrollX +
                                    event.GetWheelRotation() * m_list.Dip(kHorizontalLine) / event.GetWheelDelta());
        return;
    }
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) {
        event.Skip();
        return;
    }
    m_wheelRotation += event.GetWheelRotation();
    const int notches = m_wheelRotation / event.GetWheelDelta();
    m_wheelRotation -= notches * event.GetWheelDelta();
    if (notches != 0)
        m_list.ScrollToRow((long long)m_list.m_firstRow - (long long)notches * std::max(1, event.GetLinesPerAction()));
}
