#pragma once

// Shared X11 plumbing for the platform layer. Include only from
// src/platform/*.cpp: no X11 type may leak into the rest of the program.

#include <X11/Xlib.h>

#include <atomic>

namespace platform::x11 {

// The display GDK opened for the GUI thread; nullptr when GTK runs on
// another backend or has not started yet.
Display* MainDisplay();

// Makes X protocol errors (a window that vanished, a key already grabbed)
// non-fatal for the whole process. Cheap; called by every entry point that
// talks to X, since GDK replaces the handler when it opens a display.
void InstallErrorHandler();

// A connection a worker thread opened for itself. Its loss is that
// thread's, not the program's display lost: the process goes on (the GUI
// thread's own connection tells whether the server went), `lost` is set
// and the thread's calls on it return at once. Ended after XCloseDisplay.
void BeginWorkerConnection(Display* display, std::atomic<bool>* lost);
void EndWorkerConnection(Display* display);
bool IsWorkerConnection(Display* display);

// Catches the X errors raised by requests made while it lives. Errors are
// attributed to the trap by display and serial range, so errors of other
// code are unaffected. Sync() flushes and waits for the server.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Flushes the requests and returns the first error code seen (0: none).
    int Sync();
    // Sync() when every request made so far had a reply: an error came in
    // its place, before the call returned, so no round trip is needed.
    int Replied();
    int ErrorCode() const { return m_error; }

private:
    friend int HandleError(Display*, XErrorEvent*);
    Display* m_display;
    unsigned long m_firstSerial;
    unsigned long m_settled;  // the next request then: errors before it are in
    int m_error = 0;
    ErrorTrap* m_prev;
};

} // namespace platform::x11
