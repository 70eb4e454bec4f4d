// The main frame's tray icon and notifications, and the start and end of
// everything the frame runs for hotkeys, the tray and its commands.

#include "MainFrameShellLinks.h"

#include "core/hotkeys/HotkeyModel.h"
#include "core/shell/ShellHelpers.h"
#include "core/shell/UpdateCheckSchedule.h"
#include "kit/FluentIcons.h"
#include "platform/DesktopNotifications.h"
#include "shell/CTrayIcon.h"
#include "shell/HotkeyInput.h"
#include "shell/MyTabFrameBase.h"
#include "updates/AppUpdater.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

constexpr int kUpdateTimerId = 10103;

wxString AppName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
}

// The glyph is drawn as a 16 by 16 bitmap and converted, since the tray icon is built from a
// wxIcon.
wxIcon TrayPicture()
{
    wxIcon icon;
    icon.CopyFromBitmap(FluentIcons::Get(FLUENT_CLIPBOARD_16_REGULAR, 16).GetBitmap(wxSize(16, 16)));
    return icon;
}

} // namespace

void MainFrame::ShellLinks::ToggleMainWindow()
{
    m_frame.ToggleMainWindow();
}

void MainFrame::ShellLinks::ShowMainWindow()
{
    m_frame.ShowMainWindow(false, nullptr);
}

void MainFrame::ShellLinks::Quit()
{
    m_frame.Quit(false);
}

void MainFrame::ShellLinks::SetTrayHoverWindow(platform::WindowId foreground)
{
    m_frame.TrayHoverWindow = foreground;
}

void MainFrame::ShellLinks::SetPasteTarget(platform::WindowId window)
{
    m_frame.PasteTarget().SetPasteTarget(window);
}

// False without an update client, so the click is then free for other uses.
bool MainFrame::ShellLinks::UpdaterTakesBalloonClick()
{
    return m_frame.Updater && m_frame.Updater->OnBalloonClick();
}

void MainFrame::ShellLinks::BalloonGone()
{
    if (m_frame.Updater)
        m_frame.Updater->BalloonGone();
}

// The order matters: the links come first because HotKeys and TrayIcon are built on them, and old
// hotkeys are converted before the list is loaded. DestroyShellServices undoes this.
void MainFrame::CreateShellServices()
{
    wxConfigBase* config = wxConfigBase::Get();
    m_shellLinks = new ShellLinks(*this);
    HotKeys = new HotkeyInput(*m_shellLinks);
    if (ConvertOldHotkeys(*config, Options.PreviousVersion))
        config->Flush();
    LoadHotkeyFilters();
    // At start every hotkey that can be had is registered; the others are
    // reported.
    const CHotkeList list = LoadHotkeyList(*config);
    HotKeys->Hotkeys().Configure(list, true, list);

    SetTrayIcon(config->ReadBool("/Options/ShowIconInSystray", true));
    BindFrameCommands();

    CreateUpdater();
    if (ReadCheckForUpdatesOption(true)) {
        // The steady clock never jumps, so setting the system time neither brings a check forward
        // nor puts it off.
        m_updateSchedule = new UpdateCheckSchedule([] {
            using namespace std::chrono;
            return std::int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        });
        m_updateTimer = new wxTimer(this, kUpdateTimerId);
        // Bound by id, so ticks of the frame's other timers do not arrive here.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerUpdateCheck(); }, kUpdateTimerId);
        // One shot only; OnTimerUpdateCheck arms the timer again after each tick.
        m_updateTimer->StartOnce(int(m_updateSchedule->DelayUntilDueMs()));
    }
}

// Users go before what they use: the timer before its schedule, the update client before the tray
// icon its callbacks reach, HotKeys and TrayIcon before the links they refer to. Each pointer is
// cleared after its delete, so a second call does nothing and the null tests elsewhere stay valid.
void MainFrame::DestroyShellServices()
{
    if (m_updateTimer)
        m_updateTimer->Stop();
    delete m_updateTimer;
    m_updateTimer = nullptr;
    delete m_updateSchedule;
    m_updateSchedule = nullptr;
    delete Updater;
    Updater = nullptr;
    // Stops the tap and deferral timers and gives back every grab.
    delete HotKeys;
    HotKeys = nullptr;
    // The click handler holds this frame, so an open notification is closed before its sender
    // goes.
    if (m_notifications)
        m_notifications->CloseLast();
    delete m_notifications;
    m_notifications = nullptr;
    delete TrayIcon;
    TrayIcon = nullptr;
    delete m_shellLinks;
    m_shellLinks = nullptr;
}

void MainFrame::OnTimerUpdateCheck()
{
    if (!m_updateSchedule)
        return;
    // The update client decides what a check does; without one the
    // schedule stops here.
    switch (m_updateSchedule->OnTimer(Updater != nullptr, IsClosing)) {
    case UpdateCheckSchedule::Check::Startup: Updater->OnStartupTimer(); break;
    case UpdateCheckSchedule::Check::Daily: Updater->OnDailyTimer(); break;
    case UpdateCheckSchedule::Check::None: break;
    }
    // StartOnce takes an int of milliseconds, so the delay is capped at 2147483647, about 24.8
    // days. A delay of 30 days (2592000000 ms) would not fit and is cut to that.
    if (!m_updateSchedule->Stopped())
        m_updateTimer->StartOnce(int(std::min<std::int64_t>(m_updateSchedule->DelayUntilDueMs(), INT32_MAX)));
}

// The update client reaches the frame through these callbacks. They capture `this`, so it must not
// outlive the frame. Those for the tray look up TrayIcon at each call, because the icon can come
// and go with the option.
void MainFrame::CreateUpdater()
{
    AppUpdater::Links links;
    links.frame = this;
    links.isIdle = [this] { return IsIdle(); };
    links.setModalDialogShown = [this](bool shown) { ModalDialogShown = shown; };
    links.hidePreview = [this] { HidePreview(); };
    links.showTrayBalloon = [this](const wxString& title, const wxString& text) {
        // False tells the update client that no balloon appeared.
        if (!TrayIcon || !TrayIcon->IsShown())
            return false;
        TrayIcon->ShowBalloon(title, text);
        return true;
    };
    links.clearTrayBalloon = [this] {
        if (TrayIcon)
            TrayIcon->CloseBalloon();
    };
    const wxString language = wxConfigBase::Get()->Read("/Options/Localization/LanguageStr", wxString());
    // A missing or empty language setting becomes "en".
    links.language = language.empty() ? std::string("en") : language.utf8_string();
    links.portable = m_tabFolders.portable;
    Updater = new AppUpdater(std::move(links));
}

// Repeating a call with the same value changes nothing. No icon is made while m_shellLinks is
// null, that is before CreateShellServices and after DestroyShellServices.
void MainFrame::SetTrayIcon(bool show)
{
    if (show && !TrayIcon && m_shellLinks) {
        TrayIcon = new CTrayIcon(*m_shellLinks, TrayPicture(), AppName());
    } else if (!show && TrayIcon) {
        delete TrayIcon;
        TrayIcon = nullptr;
    }
}

void MainFrame::ShowNotification(const wxString& message)
{
    if (Updater)
        Updater->WithdrawNotification();
    if (TrayIcon) {
        TrayIcon->ShowBalloon(AppName(), message);
        return;
    }
    // Created at the first message that finds no tray icon, then kept until DestroyShellServices.
    // The handler ignores which notification was clicked and goes to the tab updated last.
    if (!m_notifications) {
        m_notifications = new platform::DesktopNotifications(AppName().utf8_string());
        platform::DesktopNotifications::Handlers handlers;
        handlers.clicked = [this](std::uint32_t) { OnLastUpdatedSNClick(); };
        m_notifications->SetHandlers(std::move(handlers));
    }
    m_notifications->Show(AppName().utf8_string(), message.utf8_string(), -1);
}

void MainFrame::OnLastUpdatedSNClick()
{
    if (!LastUpdatedSN) {
        wxFAIL_MSG("Why LastUpdatedSN is NULL?");
        return;
    }
    if (LastUpdatedSN != CurrentTab) {
        const int page = Notebook->GetPageIndex(LastUpdatedSN);
        // A tab that is no longer a page leaves the selection alone; the window is still shown.
        if (page != wxNOT_FOUND)
            Notebook->SetSelection(size_t(page));
    }
    ShowMainWindow(false, nullptr); // where the user types
}
