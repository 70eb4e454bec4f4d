// The main frame's tray icon and notifications, and the start and end of
// everything the frame runs for hotkeys, the tray and its commands.

#include "shell/MainFrameShellLinks.h"

#include "core/hotkeys/HotkeyModel.h"
#include "core/program/ShellHelpers.h"
#include "core/shell/UpdateCheckSchedule.h"
#include "kit/FluentIcons.h"
#include "kit/NoticeBar.h"
#include "platform/DesktopNotifications.h"
#include "shell/CTrayIcon.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrameCommands.h"
#include "tabs/MyTabFrameBase.h"
#include "updates/AppUpdater.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr int kUpdateTimerId = 10103;

wxString AppName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
}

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
    m_frame.m_trayHoverWindow = foreground;
}

void MainFrame::ShellLinks::SetPasteTarget(platform::WindowId window)
{
    m_frame.PasteTarget().SetPasteTarget(window);
}

bool MainFrame::ShellLinks::UpdaterTakesBalloonClick()
{
    return m_frame.m_updater && m_frame.m_updater->OnBalloonClick();
}

void MainFrame::ShellLinks::BalloonGone()
{
    if (m_frame.m_updater)
        m_frame.m_updater->BalloonGone();
}

void MainFrame::CreateShellServices()
{
    wxConfigBase* config = wxConfigBase::Get();
    m_shellLinks = std::make_unique<ShellLinks>(*this);
    m_hotKeys = std::make_unique<HotkeyInput>(*m_shellLinks);
    // Hotkeys that cannot be had are told to the user in one notice, once
    // the tray (or the desktop's notifications) can show it.
    auto hotkeyProblems = std::make_shared<wxString>();
    m_hotKeys->Hotkeys().SetProblemReporter([this, hotkeyProblems](const wxString& text) {
        if (hotkeyProblems->empty())
            CallAfter([this, hotkeyProblems] {
                ShowNotification(*hotkeyProblems);
                hotkeyProblems->clear();
            });
        *hotkeyProblems += (hotkeyProblems->empty() ? "" : "\n") + text;
    });
    if (ConvertOldHotkeys(*config, m_options.PreviousVersion))
        config->Flush();
    LoadHotkeyFilters();
    // At start every hotkey that can be had is registered; the others are
    // reported.
    const CHotkeList list = LoadHotkeyList(*config);
    m_hotKeys->Hotkeys().Configure(list, true, list);

    SetTrayIcon(config->ReadBool("/Options/ShowIconInSystray", true));
    if (!m_commands)
        m_commands = std::make_unique<Commands>(*this);

    CreateUpdater();
    // Started even with automatic checks off: the option may be turned on
    // while the program runs, and the update client asks it at each tick.
    m_updateSchedule = std::make_unique<UpdateCheckSchedule>(m_clock);
    m_updateTimer = std::make_unique<wxTimer>(this, kUpdateTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerUpdateCheck(); }, kUpdateTimerId);
    m_updateTimer->StartOnce(int(m_updateSchedule->DelayUntilDueMs()));
}

void MainFrame::DestroyShellServices()
{
    if (m_updateTimer)
        m_updateTimer->Stop();
    m_updateTimer.reset();
    m_updateSchedule.reset();
    m_updater.reset();
    // Stops the tap and deferral timers and gives back every grab.
    m_hotKeys.reset();
    if (m_notifications)
        m_notifications->CloseLast();
    m_notifications.reset();
    m_trayIcon.reset();
    m_shellLinks.reset();
}

void MainFrame::OnTimerUpdateCheck()
{
    if (!m_updateSchedule)
        return;
    // The update client decides what a check does; without one the
    // schedule stops here.
    switch (m_updateSchedule->OnTimer(m_updater != nullptr, m_closing)) {
    case UpdateCheckSchedule::Check::Startup: m_updater->OnStartupTimer(); break;
    case UpdateCheckSchedule::Check::Daily: m_updater->OnDailyTimer(); break;
    case UpdateCheckSchedule::Check::None: break;
    }
    if (!m_updateSchedule->Stopped())
        m_updateTimer->StartOnce(int(std::min<std::int64_t>(m_updateSchedule->DelayUntilDueMs(), INT32_MAX)));
}

void MainFrame::CreateUpdater()
{
    AppUpdater::Links links;
    links.frame = this;
    links.isIdle = [this] { return IsIdle(); };
    links.hidePreview = [this] { HidePreview(); };
    links.showTrayBalloon = [this](const wxString& title, const wxString& text) {
        if (!m_trayIcon || !m_trayIcon->IsShown())
            return false;
        m_trayIcon->ShowBalloon(title, text);
        return true;
    };
    links.clearTrayBalloon = [this] {
        if (m_trayIcon)
            m_trayIcon->CloseBalloon();
    };
    const wxString language = wxConfigBase::Get()->Read("/Options/Localization/LanguageStr", wxString());
    links.language = language.empty() ? std::string("en") : language.utf8_string();
    links.portable = m_tabFolders.portable;
    links.clock = &m_clock;
    links.prepareForUpdate = [this] { return PrepareForUpdate(); };
    m_updater = std::make_unique<AppUpdater>(std::move(links));
    SetUpdateLaunched([this] { return m_updater && m_updater->UpdateLaunched(); });
}

void MainFrame::SetTrayIcon(bool show)
{
    if (show && !m_trayIcon && m_shellLinks) {
        m_trayIcon = std::make_unique<CTrayIcon>(*m_shellLinks, TrayPicture(), AppName());
    } else if (!show && m_trayIcon) {
        m_trayIcon.reset();
    }
}

void MainFrame::ShowNotification(const wxString& message)
{
    // A click selects a tab only for the notification that named it.
    m_lastUpdatedSN = nullptr;
    if (m_updater)
        m_updater->WithdrawNotification();
    if (m_trayIcon) {
        m_trayIcon->ShowBalloon(AppName(), message);
        return;
    }
    if (!m_notifications) {
        m_notifications = std::make_unique<platform::DesktopNotifications>(AppName().utf8_string());
        platform::DesktopNotifications::Handlers handlers;
        handlers.clicked = [this](std::uint32_t) { OnLastUpdatedSNClick(); };
        m_notifications->SetHandlers(std::move(handlers));
    }
    m_notifications->Show(AppName().utf8_string(), message.utf8_string(), -1);
}

void MainFrame::ShowLogNotice(const wxString& message, bool error)
{
    m_logNotice->ShowMessage(message, error ? wxICON_ERROR : wxICON_WARNING);
    Layout();
    if (!IsShown())
        ShowNotification(message);
}

void MainFrame::OnLastUpdatedSNClick()
{
    // Other notifications name no tab: their click only shows the window.
    if (m_lastUpdatedSN && m_lastUpdatedSN != m_currentTab) {
        const int page = m_notebook->GetPageIndex(m_lastUpdatedSN);
        if (page != wxNOT_FOUND)
            m_notebook->SetSelection(size_t(page));
    }
    ShowMainWindow(false, nullptr); // where the user types
}
