#pragma once

// The desktop's input and window services as interfaces, so flows that
// paste, type or move the focus can run against a recording fake without a
// display. DesktopInput() and DesktopWindows() are the X11 implementations
// over Input.h, WindowInfo.h and WindowControl.h. GUI thread only.

#include "platform/Input.h"
#include "platform/WindowInfo.h"

#include <functional>
#include <memory>
#include <string_view>

namespace platform {

class InputService
{
public:
    virtual ~InputService() = default;
    virtual bool SendKeyPress(int key) = 0;
    virtual bool SendKeyUp(int key) = 0;
    virtual bool SendPasteKeystroke(bool withCtrlV) = 0;
    // As input::TypeText: returns at once, `done` when the text is out.
    virtual bool TypeText(std::string_view utf8, const input::TypeOptions& options,
                          std::function<void(bool)> done) = 0;
    virtual unsigned ModifiersDown() = 0;
};

// Kept alive by its owner; no callback after it is destroyed.
class FocusWatch
{
public:
    virtual ~FocusWatch() = default;
};

class WindowService
{
public:
    virtual ~WindowService() = default;
    virtual WindowId ForegroundWindow() = 0;
    virtual WindowId TopLevelWindow(WindowId window) = 0;
    virtual bool IsWindow(WindowId window) = 0;
    virtual bool ActivateWindow(WindowId window) = 0;

    // True when `target` is the active window and the keyboard focus is in
    // it; with target 0, when the focus is in whatever window is active.
    // A key sent then reaches that window.
    virtual bool HasKeyboardFocus(WindowId target) = 0;

    // Calls `changed` from the main loop whenever the active window or the
    // focus of `target` (0: any window) may have changed. Null when no
    // change can be watched (no display): callers then rely on their bound.
    virtual std::unique_ptr<FocusWatch> WatchFocus(WindowId target, std::function<void()> changed) = 0;

    // Runs the main loop's events until `done` holds or `maxMs` have passed;
    // returns the last value of `done`. The thread sleeps only in the main
    // loop's poll, so every event (the clipboard served, input, timers) is
    // handled meanwhile.
    virtual bool RunEventsUntil(const std::function<bool()>& done, int maxMs) = 0;
};

// Opens a web link (or a folder) with the desktop's handler, so windows
// that open links can be tested with a fake that records them.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    // False when the handler could not be started.
    virtual bool OpenLink(std::string_view url) = 0;
    // The same; `failedLater` is called from the main loop when the handler
    // started but could not open the address.
    virtual bool OpenLink(std::string_view url, std::function<void()> failedLater)
    {
        (void)failedLater;
        return OpenLink(url);
    }
};

InputService& DesktopInput();
WindowService& DesktopWindows();
LinkOpener& DesktopLinks();

} // namespace platform
