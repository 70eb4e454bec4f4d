#pragma once

// The program's icon in the desktop's notification area (an XEmbed tray
// host on X11): left click toggles the main window, the menu opens it,
// switches monitoring and quits. Its balloons are desktop notifications.
// When no tray host takes the icon yet (right after log-on) it tries again
// on a timer for a while, then goes on silently without an icon. GUI thread.

#include "core/shell/TrayRetrySchedule.h"

#include <wx/icon.h>
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <memory>

class TrayIconOwner;
namespace platform {
class DesktopNotifications;
}

class CTrayIcon : public wxTaskBarIcon
{
public:
    enum { ID_RETRY_TIMER = 1, ID_OPEN = 2, ID_EXIT = 3, ID_MONITOR_CLIPBOARD = 4 };

    CTrayIcon(TrayIconOwner& owner, const wxIcon& icon, const wxString& tooltip);
    ~CTrayIcon() override;

    // Built anew each time the menu opens (wx deletes it afterwards).
    wxMenu* CreatePopupMenu() override;

    // The icon was handed to a tray host (it follows the host through
    // restarts from then on).
    bool IsShown() const { return m_retry.Succeeded(); }
    bool GaveUp() const { return m_retry.GaveUp(); }
    bool Retrying() const { return m_retryTimer && m_retryTimer->IsRunning(); }
    // Where the retries are: tests wait on it instead of on the clock.
    const TrayRetrySchedule& RetrySchedule() const { return m_retry; }

    // A desktop notification standing in for the icon's balloon; it
    // replaces the one shown before. Never blocks; silent without a service.
    void ShowBalloon(const wxString& title, const wxString& text);
    // Withdraws the balloon shown last.
    void CloseBalloon();

private:
    bool TryOnce();
    void NoteForegroundWindow();
    void OnRetryTimer(wxTimerEvent& event);
    void OnLeftDown(wxTaskBarIconEvent& event);
    void OnMenuOpen(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuMonitorClipboard(wxCommandEvent& event);
    void OnNotificationMessageClick();
    void OnNotificationTimeoutAndClose();

    TrayIconOwner& m_owner;
    wxIcon m_icon;
    wxString m_tooltip;
    TrayRetrySchedule m_retry;
    std::unique_ptr<wxTimer> m_retryTimer;
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
};
