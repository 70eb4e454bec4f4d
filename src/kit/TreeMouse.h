#pragma once

// The mouse of a MyTreeBase, a part the list owns: presses that select at
// once or at the release, the start of a drag, presses on a star box, and
// the context menu by mouse or key.

#include <wx/gdicmn.h>
#include <wx/treebase.h>

#include <vector>

class MyTreeBase;
class wxContextMenuEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
struct ListNode;

class TreeMouse
{
public:
    explicit TreeMouse(MyTreeBase& list) : m_list(list) {}

    void OnMouse(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // A row is going: a press on it ends.
    void ForgetRow(const ListNode* node);

private:
    void ForgetStarPress();
    wxTreeItemId HitTestStar(const wxPoint& point) const;

    MyTreeBase& m_list;
    ListNode* m_pressedStar = nullptr;
    bool m_starPressed = false;
    // A left press on a row that may become a drag or a deferred select.
    ListNode* m_pressItem = nullptr;
    wxPoint m_pressPoint = wxDefaultPosition;
    bool m_pressDeferredOnly = false;
    bool m_dragSent = false;
    // The selection a release cut down to one row: a double click whose
    // first click made that cut acts on the rows selected before it. The
    // next release ends it.
    std::vector<wxTreeItemId> m_cutSelection;
    const ListNode* m_cutTo = nullptr;
};
