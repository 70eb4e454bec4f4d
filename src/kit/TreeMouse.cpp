/*
 * Turns mouse events on the tree list into selection changes, star clicks, drags, activations and
 * context menus. A left press records either a row or a star, motion may turn a row press into a
 * drag, and the release finishes what is left. Some presses put off reducing the selection until
 * the release; the rows deselected then are remembered, so that a double click can still act on
 * them. The state holds plain node pointers, so ForgetRow has to be told of each row that goes
 * away.
 */
#include "kit/TreeMouse.h"

#include "kit/MyTreeBase.h"

#include <wx/settings.h>

// Gives an invalid id unless the point lies on a visible star. The client area is tested first
// because a captured mouse also reports positions outside the window.
wxTreeItemId TreeMouse::HitTestStar(const wxPoint& p) const
{
    if (!m_list.GetClientRect().Contains(p))
        return {};
    const wxTreeItemId item = m_list.HitTest(p);
    if (!item.IsOk() || !m_list.GetItemDrawInfo(item).hasStarBox)
        return {};
    return m_list.GetStarRect(item).Contains(p) ? item : wxTreeItemId();
}

void TreeMouse::ForgetStarPress()
{
    m_pressedStar = nullptr;
    m_starPressed = false;
}

void TreeMouse::OnMouse(wxMouseEvent& event)
{
    const wxEventType t = event.GetEventType();
    const wxPoint p = event.GetPosition();
    if (t == wxEVT_MOTION) {
        // A drag needs a held left button and a press that began on a row, not on a star;
        // m_dragSent limits it to one for each press.
        if (!m_starPressed && event.LeftIsDown() && m_pressItem && !m_dragSent) {
            int tx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, &m_list);
            int ty = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, &m_list);
            // The system may report no drag distance, as -1, and then 4 pixels serve instead.
            if (tx < 1)
                tx = 4;
            if (ty < 1)
                ty = 4;
            if (DragThresholdPassed(m_pressPoint.x, m_pressPoint.y, p.x, p.y, tx, ty)) {
                // The flags are set before the event goes out, because a drop source handles
                // further mouse events before it returns. Clearing the deferred flag keeps a later
                // release from reducing the dragged selection to one row.
                m_dragSent = true;
                m_pressDeferredOnly = false;
                ListNode* item = m_pressItem;
                m_list.StopHoverTimer();
                m_list.SendTreeEvent(wxEVT_TREE_BEGIN_DRAG, m_list.Id(item), {}, m_pressPoint);
                // A drop source runs its own loop; the release it swallowed ends the press.
                m_pressItem = nullptr;
                return;
            }
        }
        m_list.UpdateHoverRects();
        m_list.UpdateHoverPreview(false);
        return;
    }

    m_list.StopHoverTimer();
    if (t == wxEVT_MIDDLE_DOWN || t == wxEVT_AUX1_DOWN || t == wxEVT_AUX2_DOWN) {
        event.Skip();
        return;
    }
    if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) {
        m_list.SetFocus();
        const wxTreeItemId star = HitTestStar(p);
        if (star.IsOk()) {
            // A press on a star neither selects the row nor starts a drag. The capture brings the
            // release here even if the pointer has left the window. A double click comes this way
            // too and so does not activate the row.
            m_pressedStar = m_list.Node(star);
            m_starPressed = true;
            if (!m_list.HasCapture())
                m_list.CaptureMouse();
            return;
        }
        int flags = 0;
        const wxTreeItemId item = m_list.HitTest(p, flags);
        if (!item.IsOk())
            return;
        if (flags & wxTREE_HITTEST_ONITEMBUTTON) {
            m_list.Toggle(item);
            return;
        }
        if (t == wxEVT_LEFT_DCLICK) {
            // The first click of this double click may have cut the selection, say from five rows
            // to one. If it was on the same row, the five are selected again before the activation
            // event, so its handler sees them all.
            if (m_cutTo == m_list.Node(item)) {
                for (const wxTreeItemId& selected : m_cutSelection)
                    m_list.SelectItem(selected, true);
                m_list.SetFocusedItem(item);
            }
            m_cutSelection.clear();
            m_cutTo = nullptr;
            // The release that follows cuts nothing.
            m_pressDeferredOnly = false;
            m_pressItem = nullptr;
            m_list.SendTreeEvent(wxEVT_TREE_ITEM_ACTIVATED, item, {}, p);
            return;
        }
        ListNode* n = m_list.Node(item);
        // GTK sends a double click's second press before the double click.
        if (m_cutTo != n) {
            m_cutSelection.clear();
            m_cutTo = nullptr;
        }
        const SelectOp op = ClickRule(event.ControlDown(), event.ShiftDown(), false, n->selected,
                                      m_list.m_tree.SelectedCount(), m_list.HasFlag(wxTR_MULTIPLE));
        // The selection has to survive this press, as the motion that follows may drag all
        // selected rows. Until the release only the focus moves.
        m_pressDeferredOnly = op == SelectOp::OnlyAtRelease;
        if (m_pressDeferredOnly)
            m_list.SetFocusedItem(item);
        else
            m_list.ChangeSelection(n, op);
        m_pressItem = n;
        m_pressPoint = p;
        m_dragSent = false;
        return;
    }
    if (t == wxEVT_LEFT_UP) {
        // Only the click whose release cut the selection can be the first
        // click of a double click that acts on the old rows: a release of
        // any later click ends that.
        if (!m_starPressed && m_pressDeferredOnly && m_pressItem && !m_dragSent) {
            // The selection is saved before it is cut to the pressed row; afterwards the other
            // rows could no longer be found.
            wxArrayTreeItemIds selected;
            m_list.GetSelections(selected);
            m_cutSelection.assign(selected.begin(), selected.end());
            m_cutTo = m_pressItem;
            m_list.ChangeSelection(m_pressItem, SelectOp::Only);
            m_pressDeferredOnly = false;
            m_pressItem = nullptr;
            return;
        }
        m_cutSelection.clear();
        m_cutTo = nullptr;
        if (m_starPressed) {
            ListNode* pressed = m_pressedStar;
            // The click counts only if the release is on the star that was pressed, so moving off
            // it before letting go cancels.
            const bool hit = pressed && m_list.Node(HitTestStar(p)) == pressed;
            // The press state and the capture are cleared before OnStarClick, which is why the
            // pressed node is kept in a local variable.
            ForgetStarPress();
            if (m_list.HasCapture())
                m_list.ReleaseMouse();
            if (hit)
                m_list.OnStarClick(m_list.Id(pressed));
            m_list.UpdateHoverPreview(true);
            return;
        }
        m_pressDeferredOnly = false;
        m_pressItem = nullptr;
        return;
    }
    if (t == wxEVT_RIGHT_DOWN) {
        m_list.SetFocus();
        const wxTreeItemId item = m_list.HitTest(p);
        if (item.IsOk()) {
            ListNode* n = m_list.Node(item);
            // The selection is settled at the press, before the context-menu event, so the menu
            // acts on the rows the user sees selected. A right press beside the rows leaves the
            // selection alone.
            m_list.ChangeSelection(n, ClickRule(event.ControlDown(), event.ShiftDown(), true, n->selected,
                                         m_list.m_tree.SelectedCount(), m_list.HasFlag(wxTR_MULTIPLE)));
        }
        event.Skip(); // the toolkit then sends the context-menu event
    }
}

void TreeMouse::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint p = event.GetPosition();
    wxTreeItemId item;
    // The default position means that the menu was asked for from the keyboard. The focused row is
    // scrolled into view before its rectangle is read, and the menu opens at the start of its
    // text, halfway down: a row at y 100 with height 20 gives 110.
    if (p == wxDefaultPosition) {
        item = m_list.GetFocusedItem();
        if (item.IsOk()) {
            m_list.EnsureVisible(item);
            const wxRect R = m_list.RowRect(m_list.m_tree.RowOf(m_list.Node(item)));
            p = wxPoint(m_list.TextX(m_list.Node(item)), R.y + R.height / 2);
        }
    } else {
        // A mouse request comes in screen coordinates, while HitTest and the sent event use those
        // of the list.
        p = m_list.ScreenToClient(p);
        item = m_list.HitTest(p);
    }
    if (!item.IsOk()) {
        event.Skip();
        return;
    }
    m_list.SendTreeEvent(wxEVT_TREE_ITEM_MENU, item, {}, p);
}

// After a lost capture the release may never arrive, so a pending star press is dropped here.
void TreeMouse::OnCaptureLost(wxMouseCaptureLostEvent&) { ForgetStarPress(); }
// Compares addresses only and does not read the node. It must run for each removed row, or the
// next motion or release would use a pointer to a node that is gone.
void TreeMouse::ForgetRow(const ListNode* node)
{
    if (m_pressedStar == node)
        ForgetStarPress();
    if (m_pressItem == node)
        m_pressItem = nullptr;
    // The saved rows name nodes; one going makes the whole set stale.
    if (!m_cutSelection.empty()) {
        m_cutSelection.clear();
        m_cutTo = nullptr;
    }
}
