#pragma once

// Remembers a top-level window's last normal position and size and whether
// it was maximized, under "/Layout/<name>/" in the configuration, and gives
// them back clamped to the monitors' work areas. Push it onto the window's
// handler chain. GUI thread only.

#include <wx/event.h>
#include <wx/gdicmn.h>

#include <memory>

class wxTopLevelWindow;

class WindowManagerHelper : public wxEvtHandler
{
public:
    WindowManagerHelper(wxTopLevelWindow* window, const wxString& name);

    // Reads the stored layout; `size` is the default size on entry. Position
    // -1 asks the toolkit for its default position.
    void Load(wxPoint& position, wxSize& size);
    // Writes the five keys and flushes the configuration.
    void Save();

    bool IsMaximized() const { return m_maximized; }
    // The last normal position and size as recorded.
    wxRect NormalRect() const { return wxRect(m_x, m_y, m_width, m_height); }

    // The next show puts the window at `where` once it is mapped (the
    // stored position from Load, or one of the owner's own). Owners that
    // place the window otherwise, centred say, do not call it.
    void PlaceOnFirstShow(const wxPoint& where);

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnShow(wxShowEvent& event);

private:
    void ScheduleRecord(bool sizeToo);

    wxTopLevelWindow* m_window;
    wxString m_name;
    int m_x = 0, m_y = 0, m_width = 100, m_height = 100;
    bool m_maximized = false;
    bool m_recordPending = false, m_recordSize = false;
    bool m_placePending = false; // a place was asked for and not shown yet
    wxPoint m_placeAt;           // that position
    // Tells the frame's configure watcher whether this helper is still there.
    std::shared_ptr<WindowManagerHelper*> m_self = std::make_shared<WindowManagerHelper*>(this);
    bool m_watching = false;

    wxDECLARE_EVENT_TABLE();
};
