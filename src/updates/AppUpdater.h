#pragma once

// The update client on the GUI side: the poll timer of a background check,
// the offer's notification (a balloon of the tray icon, or a desktop
// notification of its own without one, whose click opens the dialog) and
// the modal update dialog. The decisions are the core UpdateClient's.

#include "core/updates/UpdateClient.h"
#include "core/updates/UpdateJob.h"
#include "core/updates/UpdateLauncher.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

class wxFrame;
class wxWindow;
namespace platform {
class DesktopNotifications;
}

class AppUpdater : public wxEvtHandler, private AppUpdate::UpdateClient::Host
{
public:
    // What the main window lends the updater.
    struct Links
    {
        wxFrame* frame = nullptr;
        std::function<bool()> isIdle;
        std::function<void()> hidePreview;
        // Shows a balloon of the tray icon; false when there is no icon in
        // the notification area.
        std::function<bool(const wxString& title, const wxString& text)> showTrayBalloon;
        std::function<void()> clearTrayBalloon;
        // The main window's save-and-close for an update; true when it
        // accepted and will close.
        std::function<bool()> prepareForUpdate;
        std::string language = "en";
        bool portable = false;
        // Tests replace these; by default real jobs, the real clock and the
        // modal dialog.
        AppUpdate::JobStarter startJob;
        const Clock* clock = &SystemClock();
        std::function<AppUpdate::UpdateClient::DialogOutcome(const AppUpdate::JobPtr&)> runDialog;
    };

    explicit AppUpdater(Links links);
    ~AppUpdater() override;

    void OnStartupTimer() { m_client->OnStartupTimer(); }
    void OnDailyTimer() { m_client->OnDailyTimer(); }
    void CheckNow() { m_client->CheckNow(); }
    bool OpenOfferedUpdate() { return m_client->OpenOfferedUpdate(); }
    // A click on a tray balloon: true when it was the offer's (and it opened).
    bool OnBalloonClick();
    // The tray balloon timed out or was closed.
    void BalloonGone() { m_balloonViaTray = false; }
    void Stop() { m_client->Stop(); }
    // The program is about to show a notification of its own, which takes
    // the place of the offer's.
    void WithdrawNotification() { RemoveNotification(); }
    bool DialogOpen() const { return m_client->DialogOpen(); }
    // An update script that this program started is running.
    bool UpdateLaunched() const { return m_launchedPid > 0; }
    pid_t LaunchedPid() const { return m_launchedPid; }

    // How the program's own jobs reach the product's host (a test's local
    // server with its certificate authority); jobs already running keep
    // theirs. No effect when the links brought their own job starter.
    void UseConnection(const AppUpdate::HttpOptions& http) { m_settings.http = http; }

    AppUpdate::UpdateClient& Client() { return *m_client; }
    bool BalloonViaTray() const { return m_balloonViaTray; }
    bool OwnNotificationShown() const { return m_ownShown; }
    bool Polling() const { return m_poll.IsRunning(); }

    static wxString NotificationTitle();
    static wxString NotificationText(const wxString& version);
    // The texts of the boxes of a failed start and of an update that did
    // not apply.
    static wxString StartFailureText();
    static wxString ApplyFailureText(const wxString& logPath, const wxString& error);
    // The Updates folder of this copy, ending in '/'.
    wxString UpdatesFolder() const;

private:
    bool IsIdle() override;
    void StartPolling() override;
    void StopPolling() override;
    void ShowNotification(const wxString& version) override;
    void RemoveNotification() override;
    AppUpdate::UpdateClient::DialogOutcome RunDialog(const AppUpdate::JobPtr& offer) override;
    AppUpdate::UpdateClient::DialogOutcome RunModalDialog(const AppUpdate::JobPtr& offer);
    bool ApplyUpdate(const AppUpdate::JobPtr& download) override;
    void ReportApplyFailure() override;
    void OnOwnNotificationClick();
    void OnWatch();
    void CleanupPendingPackage();
    void ShowApplyFailure();

    Links m_links;
    wxTimer m_poll;
    // Watches the started update script and its channel.
    wxTimer m_watch;
    pid_t m_launchedPid = -1;
    AppUpdate::UpdateChannel m_channel;
    AppUpdate::JobPtr m_launchedJob;
    // An update failure to show once the program is idle.
    wxString m_failure;
    wxString m_failureLog;
    std::unique_ptr<AppUpdate::UpdateClient> m_client;
    // The threads of the default jobs; cancelled and joined with the updater.
    std::unique_ptr<AppUpdate::JobRunner> m_jobs;
    // The settings of the default jobs.
    AppUpdate::JobSettings m_settings;
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
    bool m_balloonViaTray = false;
    bool m_ownShown = false;
};
