#pragma once

// The main frame's closing part (MainFrameQuit.cpp): the close box,
// minimizing, and the one way the frame goes: saved once, the modal
// dialogs, menus and drags ended from the innermost, destroyed once their
// loops have returned (or past a short bound, whatever still runs).

#include "shell/LoopEnder.h"
#include "shell/MainFrame.h"

#include <wx/time.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class MainFrame::Closing
{
public:
    explicit Closing(MainFrame& frame) : m_frame(frame) {}
    ~Closing();
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

    // The close box and minimizing act through this part from now on.
    void BindFrameEvents();
    // Saves once, ends the modal dialogs, menus and drags, and destroys the
    // frame as soon as no loop of theirs runs any longer. `hide` first hides
    // it. `userQuit`: the user quit and is there to be told and asked; a
    // later call without it (the session's end, a signal) asks nobody any
    // more.
    void CloseDown(bool hide, bool userQuit = false);
    bool IsClosingDown() const { return m_closingDown; }

private:
    // What the rescue of one snippet tab's unsaved changes came to.
    struct Rescue
    {
        bool safe = false;
        wxString text;
    };
    void DestroyWhenLoopsReturned();
    // The end waits for nobody from now on: what the histories would lose is
    // written down first, and they get little time to store it.
    void EndWithoutUser();
    // Snippet changes that their files did not take go to files of their
    // own; true when a tab started writing one.
    bool StartRescues();
    // Tells the user where they went, or asks when some are nowhere; true
    // when the quit goes on.
    bool TellRescues();
    // The user chose to stay: the window comes back as it was.
    void Resume();
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);

    MainFrame& m_frame;
    bool m_bound = false;
    bool m_closingDown = false;
    bool m_userQuit = false;
    bool m_rescuesStarted = false;
    bool m_timerBound = false;
    // Shared with the tabs' answers, which may come while the frame goes.
    std::shared_ptr<std::vector<Rescue>> m_rescues = std::make_shared<std::vector<Rescue>>();
    wxTimer m_destroyTimer;
    LoopEnder m_loopEnder;
    // Past it the frame goes even while a loop still runs below the main one.
    wxLongLong m_loopsDeadline = 0;
    // Until then the frame stays (hidden) while snippet stores still write.
    wxLongLong m_writesDeadline = 0;
    // Until then it stays while clips go into their histories.
    wxLongLong m_capturesDeadline = 0;
};
