#pragma once

// The start of a benchmark that needs a display: the toolkit with a plain
// application object, and an active event loop for the rest of main.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace benchgui {

// Runs the event loop until `done` or the deadline; false at the deadline.
// Polls every 0.2 ms: a benchmark's figure must not wait on a coarse step.
inline bool Pump(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The toolkit with a plain application object, its log on stderr; false,
// after saying so, when there is no display.
inline bool StartToolkit(int& argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return false;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    return true;
}

// Closes the toolkit. The figures printed so far are flushed first, and a
// record logged while it closes makes no GUI log target that would show
// after the application object is gone.
inline void EndToolkit()
{
    std::fflush(stdout);
    wxLog::DontCreateOnDemand();
    wxEntryCleanup();
}

class Session
{
public:
    // False, after saying so, when there is no display.
    bool Start(int& argc, char** argv)
    {
        if (!StartToolkit(argc, argv))
            return false;
        m_loop = std::make_unique<wxEventLoop>();
        m_active = std::make_unique<wxEventLoopActivator>(m_loop.get());
        return true;
    }

private:
    std::unique_ptr<wxEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_active; // declared last: ends first
};

} // namespace benchgui
