#pragma once

// What the tray icon asks of the main frame, which implements it. The icon
// holds no state of its own beyond whether it is shown.

#include "platform/WindowInfo.h"

class TrayIconOwner
{
public:
    virtual ~TrayIconOwner() = default;

    // A left click on the icon.
    virtual void ToggleMainWindow() = 0;
    // "Open Main Window": shown where it was, not at the mouse.
    virtual void ShowMainWindow() = 0;
    // "Exit": quits without force, so the exit confirmation may ask first.
    virtual void Quit() = 0;
    // "Monitor Clipboard": the frame's monitoring command (switched and
    // stored), the same one its menus and hotkey use.
    virtual void ToggleMonitoring() = 0;
    virtual bool IsMonitoring() const = 0;
    // The user reached for the icon while `foreground` was in front: the
    // frame's TrayHoverWindow, always.
    virtual void SetTrayHoverWindow(platform::WindowId foreground) = 0;
    // ... and its PasteTarget, unless it is the main window or the tray
    // host's panel.
    virtual void SetPasteTarget(platform::WindowId window) = 0;
    virtual platform::WindowId MainWindowId() const = 0;

    // The live toolbar style: 5, 6 and 7 show the SVG icons.
    virtual int ToolbarStyle() const = 0;

    // A click on a notification the icon showed: true when the update
    // client recognised its own offer (and opened it).
    virtual bool UpdaterTakesBalloonClick() = 0;
    // Any other click shows the snippet tab that was reloaded last.
    virtual void OpenLastUpdatedSnippetTab() = 0;
    // The notification went away (timed out or closed): the update client
    // forgets that its offer was on display.
    virtual void BalloonGone() = 0;
};
