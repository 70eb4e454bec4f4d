#pragma once

// The main frame's closing part (MainFrameQuit.cpp): the close box,
// minimizing, and the one way the frame goes: saved once, the modal
// dialogs ended, destroyed once their loops have returned.

#include "shell/MainFrame.h"

#include <wx/time.h>
#include <wx/timer.h>

class MainFrame::Closing
{
public:
    explicit Closing(MainFrame& frame) : m_frame(frame) {}
    ~Closing();
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

    // The close box and minimizing act through this part from now on.
    void BindFrameEvents();
    // Saves once, ends the modal dialogs and destroys the frame as soon as
    // no modal loop runs any longer. `hide` first hides it.
    void CloseDown(bool hide);
    bool IsClosingDown() const { return m_closingDown; }

private:
    void DestroyWhenLoopsReturned();
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);

    MainFrame& m_frame;
    bool m_bound = false;
    bool m_closingDown = false;
    wxTimer m_destroyTimer;
    // Until then the frame stays (hidden) while snippet stores still write.
    wxLongLong m_writesDeadline = 0;
};
