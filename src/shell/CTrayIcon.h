#pragma once

// The program's icon in the desktop's notification area (an XEmbed tray
// host on X11): left click toggles the main window, the menu opens it,
// switches monitoring and quits. Its balloons are desktop notifications.
// When no tray host runs yet (right after log-on) the icon is set the moment
// one takes the tray, for as long as the retry schedule would go on; then
// it goes on silently without an icon. GUI thread.

#include <wx/icon.h>
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <memory>

class TrayIconOwner;
namespace platform {
class DesktopNotifications;
namespace tray {
class HostWatch;
}
}

class CTrayIcon : public wxTaskBarIcon
{
public:
    enum { ID_GIVE_UP_TIMER = 1, ID_OPEN = 2, ID_EXIT = 3, ID_MONITOR_CLIPBOARD = 4 };

    // How long the icon waits for a tray host after a start without one
    // (right after log-on the host may not run yet) before it gives up.
    static constexpr int kHostWaitMs = 18500;

    CTrayIcon(TrayIconOwner& owner, const wxIcon& icon, const wxString& tooltip);
    ~CTrayIcon() override;

    // Built anew each time the menu opens (wx deletes it afterwards).
    wxMenu* CreatePopupMenu() override;

    // The icon was handed to a tray host (it follows the host through
    // restarts from then on).
    bool IsShown() const { return m_shown; }
    bool GaveUp() const { return m_gaveUp; }
    bool WaitingForHost() const { return m_hostWatch != nullptr; }
    // Each one asks the X server once: a host arriving costs one, and no
    // clock adds any.
    int Attempts() const { return m_attempts; }

    // A desktop notification standing in for the icon's balloon; it
    // replaces the one shown before. Never blocks; silent without a service.
    void ShowBalloon(const wxString& title, const wxString& text);
    // Withdraws the balloon shown last.
    void CloseBalloon();

private:
    bool TryOnce();
    void NoteForegroundWindow();
    void OnHostArrived();
    void OnGiveUpTimer(wxTimerEvent& event);
    void OnLeftDown(wxTaskBarIconEvent& event);
    void OnMenuOpen(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuMonitorClipboard(wxCommandEvent& event);
    void OnNotificationMessageClick();
    void OnNotificationTimeoutAndClose();

    TrayIconOwner& m_owner;
    wxIcon m_icon;
    wxString m_tooltip;
    int m_attempts = 0;
    bool m_shown = false;
    bool m_gaveUp = false;
    std::unique_ptr<platform::tray::HostWatch> m_hostWatch;
    std::unique_ptr<wxTimer> m_giveUpTimer;
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
};
