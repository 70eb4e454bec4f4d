#include "shell/CTrayIcon.h"

#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "platform/DesktopNotifications.h"
#include "platform/TrayHost.h"
#include "shell/TrayIconOwner.h"

#include <wx/app.h>
#include <wx/menu.h>

CTrayIcon::CTrayIcon(TrayIconOwner& owner, const wxIcon& icon, const wxString& tooltip)
    : m_owner(owner), m_icon(icon), m_tooltip(tooltip)
{
    Bind(wxEVT_TASKBAR_LEFT_DOWN, &CTrayIcon::OnLeftDown, this);
    Bind(wxEVT_MENU, &CTrayIcon::OnMenuOpen, this, ID_OPEN);
    Bind(wxEVT_MENU, &CTrayIcon::OnMenuExit, this, ID_EXIT);
    Bind(wxEVT_MENU, &CTrayIcon::OnMenuMonitorClipboard, this, ID_MONITOR_CLIPBOARD);

    const wxString appName = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
    m_notifications = std::make_unique<platform::DesktopNotifications>(appName.utf8_string());
    platform::DesktopNotifications::Handlers handlers;
    handlers.clicked = [this](std::uint32_t) { OnNotificationMessageClick(); };
    handlers.closed = [this](std::uint32_t, platform::DesktopNotifications::CloseReason) {
        OnNotificationTimeoutAndClose();
    };
    m_notifications->SetHandlers(std::move(handlers));

    if (TryOnce())
        return;
    // On X11 a host either owns the tray selection or does not, and taking
    // it is an event: waiting for it costs nothing, where attempts on a
    // clock would wake the program every 50 ms while no host runs.
    m_hostWatch = std::make_unique<platform::tray::HostWatch>([this] { CallAfter(&CTrayIcon::OnHostArrived); });
    if (!m_hostWatch->Ok()) {
        m_hostWatch.reset();
        m_gaveUp = true;
        return;
    }
    m_giveUpTimer = std::make_unique<wxTimer>(this, ID_GIVE_UP_TIMER);
    Bind(wxEVT_TIMER, &CTrayIcon::OnGiveUpTimer, this, ID_GIVE_UP_TIMER);
    m_giveUpTimer->StartOnce(kHostWaitMs);
    // A host that came between the first attempt and the watch.
    if (platform::tray::HostPresent())
        CallAfter(&CTrayIcon::OnHostArrived);
}

CTrayIcon::~CTrayIcon()
{
    if (m_giveUpTimer)
        m_giveUpTimer->Stop();
}

// Once set, GTK's status icon docks again by itself when a new host takes
// the selection.
bool CTrayIcon::TryOnce()
{
    ++m_attempts;
    if (!platform::tray::HostPresent() || !SetIcon(m_icon, m_tooltip))
        return false;
    m_shown = true;
    return true;
}

void CTrayIcon::OnHostArrived()
{
    if (m_shown || m_gaveUp || !TryOnce())
        return;
    m_hostWatch.reset();
    m_giveUpTimer->Stop();
}

void CTrayIcon::OnGiveUpTimer(wxTimerEvent&)
{
    m_hostWatch.reset();
    m_gaveUp = true;
}

// GTK reports no pointer motion over a tray icon; a click on the icon
// leaves the active window as it was on X11, so the window in front at the
// click is the one the pointer came from.
void CTrayIcon::NoteForegroundWindow()
{
    const platform::WindowId front = platform::ForegroundWindow();
    m_owner.SetTrayHoverWindow(front);
    if (front && front != m_owner.MainWindowId() && !platform::tray::IsHostWindow(front))
        m_owner.SetPasteTarget(front);
}

wxMenu* CTrayIcon::CreatePopupMenu()
{
    NoteForegroundWindow();
    // The SVG toolbar styles show the icon set, the others the pictures
    // of resource.bin.
    const int style = m_owner.ToolbarStyle();
    auto* menu = new wxMenu;
    AppendIconItem(menu, ID_OPEN, _("&Open Main Window"), "paste_clipboard", style);
    menu->AppendCheckItem(ID_MONITOR_CLIPBOARD, _("&Monitor Clipboard"))->Check(m_owner.IsMonitoring());
    menu->AppendSeparator();
    AppendIconItem(menu, ID_EXIT, _("E&xit"), "power-off_red", style);
    ApplyThemeToMenu(menu);
    return menu;
}

void CTrayIcon::ShowBalloon(const wxString& title, const wxString& text)
{
    m_notifications->Show(title.utf8_string(), text.utf8_string(), -1);
}

void CTrayIcon::CloseBalloon()
{
    m_notifications->CloseLast();
}

void CTrayIcon::OnLeftDown(wxTaskBarIconEvent&)
{
    NoteForegroundWindow();
    m_owner.ToggleMainWindow();
}

void CTrayIcon::OnMenuOpen(wxCommandEvent&)
{
    m_owner.ShowMainWindow();
}

void CTrayIcon::OnMenuExit(wxCommandEvent&)
{
    m_owner.Quit();
}

void CTrayIcon::OnMenuMonitorClipboard(wxCommandEvent&)
{
    m_owner.ToggleMonitoring();
}

void CTrayIcon::OnNotificationMessageClick()
{
    if (!m_owner.UpdaterTakesBalloonClick())
        m_owner.OpenLastUpdatedSnippetTab();
}

void CTrayIcon::OnNotificationTimeoutAndClose()
{
    m_owner.BalloonGone();
}
