#pragma once

// The scroll bars of a MyTreeBase, a part the list owns: their ranges,
// updated once per burst of changes, and the scroll bar, wheel and size
// events that move the rows.

#include <wx/gdicmn.h>

class MyTreeBase;
class wxMouseEvent;
class wxScrollWinEvent;
class wxSizeEvent;

class TreeScrollbars
{
public:
    // Of a row's label, at least this much can be scrolled into view.
    static constexpr int kLabelRoom = 200;
    static constexpr int kHorizontalLine = 20;

    explicit TreeScrollbars(MyTreeBase& list) : m_list(list) {}

    void UpdateScrollbar();
    void UpdateHorizontalScrollbar();
    // One update per burst of changes (a fill adds thousands of rows).
    void ScheduleUpdate();
    bool IsUpdatePending() const { return m_pending; }
    // The widest of the rows in view, with room for the start of its label;
    // the cost follows the rows in view.
    int ContentWidth() const;

    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnWheel(wxMouseEvent& event);

private:
    struct ScrollbarState
    {
        int pos, page, range;
        bool operator==(const ScrollbarState& o) const { return pos == o.pos && page == o.page && range == o.range; }
    };

    MyTreeBase& m_list;
    bool m_pending = false;
    int m_wheelRotation = 0;
    wxSize m_viewSize; // the client size of the last size event that changed it
};
